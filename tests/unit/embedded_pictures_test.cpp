// The picture files built into the native programs: every committed file is there byte for
// byte under its own name, bytes in memory decode as the file does, and damaged bytes (every
// cut of a real file) are refused or decoded within their bounds, never read past.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "backends/headless/headless_platform.h"
#include "raster/embedded_pictures.h"
#include "raster/picture_pixels.h"

namespace toddle::raster {
namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Committed(const std::string& file) { return std::string(TODDLE_PICTURES_DIR) + "/" + file; }

TEST(EmbeddedPictures, AreTheCommittedFilesByteForByte) {
  std::set<std::string> committed, embedded;
  // Every committed file, the renders at twice the pixels included.
  for (const auto& entry : std::filesystem::directory_iterator(TODDLE_PICTURES_DIR)) {
    committed.insert(entry.path().filename().string());
  }
  for (const EmbeddedPicture& picture : EmbeddedPictures()) {
    SCOPED_TRACE(picture.name);
    embedded.insert(picture.name);
    const std::vector<unsigned char> file = ReadFile(Committed(picture.name));
    ASSERT_EQ(picture.bytes.size, file.size());
    EXPECT_TRUE(std::equal(file.begin(), file.end(), picture.bytes.data));
    EXPECT_EQ(FindEmbeddedPicture(picture.name).data, picture.bytes.data);
  }
  EXPECT_EQ(embedded, committed);
  EXPECT_EQ(FindEmbeddedPicture("walk1.BMP").data, nullptr);
  EXPECT_EQ(FindEmbeddedPicture("").data, nullptr);
}

TEST(EmbeddedPictures, DecodeAsTheFilesDoAndKnowTheirSizes) {
  for (const EmbeddedPicture& picture : EmbeddedPictures()) {
    SCOPED_TRACE(picture.name);
    const auto fromBytes = DecodePicture(picture.bytes, picture.name);
    const auto fromFile = headless::DecodePictureFile(Committed(picture.name), picture.name);
    const std::string name = picture.name;
    const bool drawable = name.find(".bmp") != std::string::npos || name.find(".gif") != std::string::npos;
    ASSERT_EQ(fromBytes != nullptr, drawable);
    ASSERT_EQ(fromFile != nullptr, drawable);
    int w = 0, h = 0, fileW = 0, fileH = 0;
    ASSERT_TRUE(PictureSize(picture.bytes, w, h));
    ASSERT_TRUE(headless::ReadPictureSize(Committed(picture.name), fileW, fileH));
    EXPECT_EQ(w, fileW);
    EXPECT_EQ(h, fileH);
    if (!drawable) continue;
    EXPECT_EQ(fromBytes->WidthPx(), w);
    EXPECT_EQ(fromBytes->HeightPx(), h);
    EXPECT_EQ(fromBytes->Pixels(), fromFile->Pixels());
  }
}

// The browser build decodes GIFs with stb_image: every built-in GIF must come out as giflib
// gives it, pixel for pixel, and damaged bytes must be refused or stay in bounds there too.
TEST(EmbeddedPictures, StbImageDecodesTheGifsAsGiflibDoes) {
  int gifs = 0;
  for (const EmbeddedPicture& picture : EmbeddedPictures()) {
    const std::string name = picture.name;
    if (name.size() < 4 || name.substr(name.size() - 4) != ".gif") continue;
    SCOPED_TRACE(name);
    ++gifs;
    const auto giflib = DecodePicture(picture.bytes, name);
    const auto stb = DecodeGifWithStb(picture.bytes, name);
    ASSERT_NE(giflib, nullptr);
    ASSERT_NE(stb, nullptr);
    EXPECT_EQ(stb->WidthPx(), giflib->WidthPx());
    EXPECT_EQ(stb->HeightPx(), giflib->HeightPx());
    EXPECT_TRUE(stb->Pixels() == giflib->Pixels());
  }
  EXPECT_GT(gifs, 0);
  const FileBytes whole = FindEmbeddedPicture("title.gif");
  ASSERT_NE(whole.data, nullptr);
  for (std::size_t cut = 0; cut < whole.size; cut += 1 + cut / 8) {
    const std::vector<unsigned char> part(whole.data, whole.data + cut);
    const auto picture = DecodeGifWithStb({part.data(), part.size()}, "title.gif");
    if (picture) {
      EXPECT_EQ(picture->Pixels().size(),
                static_cast<std::size_t>(picture->WidthPx()) * static_cast<std::size_t>(picture->HeightPx()));
    }
  }
  EXPECT_EQ(DecodeGifWithStb({}, "none"), nullptr);
}

TEST(EmbeddedPictures, CutBytesAreRefusedOrStayInBounds) {
  for (const char* file : {"walk1.bmp", "title.gif", "toddle.ico"}) {
    SCOPED_TRACE(file);
    const FileBytes whole = FindEmbeddedPicture(file);
    ASSERT_NE(whole.data, nullptr);
    for (std::size_t cut = 0; cut < whole.size; cut += 1 + cut / 8) {
      // A copy of exactly `cut` bytes, so that a read past them is caught by the sanitizer.
      const std::vector<unsigned char> part(whole.data, whole.data + cut);
      const auto picture = DecodePicture({part.data(), part.size()}, file);
      if (picture) {
        EXPECT_EQ(picture->Pixels().size(),
                  static_cast<std::size_t>(picture->WidthPx()) * static_cast<std::size_t>(picture->HeightPx()));
      }
      int w = 0, h = 0;
      PictureSize({part.data(), part.size()}, w, h);
    }
  }
  int w = 0, h = 0;
  EXPECT_EQ(DecodePicture({}, "none"), nullptr);
  EXPECT_FALSE(PictureSize({}, w, h));
}

}  // namespace
}  // namespace toddle::raster
