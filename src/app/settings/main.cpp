// toddle-settings: Toddle's settings window on Linux (GTK 4). It shows the saver live in a
// small pane (the saver's own forms and painter, through the GTK backend), turns starting by
// itself on and off, sets the idle delay and whether the screen locks when the saver ends (the
// same switch as toddle --autostart, applied at once), shows the saver now, and credits the
// author as the settings dialog does. Where another screen saver shows Toddle, it says so and
// opens that saver's settings instead. Its words are translated with gettext.
#include <gtk/gtk.h>
#include <glib/gi18n.h>
#include <locale.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/desktop.h"
#include "backends/gtk/preview_platform.h"
#include "idle/autostart.h"
#include "idle/delay.h"
#include "idle/saver_host.h"
#include "program/settings/ddr.h"
#include "program/startup/module1.h"

#ifndef TODDLE_VERSION
#error "the build names the version (TODDLE_VERSION)"
#endif
#ifndef TODDLE_APP_ID
#error "the build names the application id (TODDLE_APP_ID)"
#endif

namespace {

using toddle::idle::SaverHost;
using toddle::idle::SwitchOutcome;
using toddle::idle::SwitchResult;
using toddle::idle::WatcherChoice;

// The preview pane, in logical pixels (16:10), and the width of the screen it stands for, in
// the saver's design pixels: the saver shows there as on a screen of that size, in miniature.
constexpr int kPaneWidth = 400;
constexpr int kPaneHeight = 250;
constexpr int kPreviewScreenWidth = 1024;

bool Executable(const std::string& path) { return access(path.c_str(), X_OK) == 0; }

bool WaylandSession() {
  const char* socket = g_getenv("WAYLAND_DISPLAY");
  return socket && *socket;
}

// Whether XDG_CURRENT_DESKTOP (a colon-separated list, "ubuntu:GNOME") names `desktop`.
bool DesktopIs(const char* desktop) {
  const char* current = g_getenv("XDG_CURRENT_DESKTOP");
  if (!current) return false;
  gchar** names = g_strsplit(current, ":", -1);
  const bool found = g_strv_contains(names, desktop);
  g_strfreev(names);
  return found;
}

std::string Printf(const char* format, ...) G_GNUC_PRINTF(1, 2);
std::string Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  gchar* text = g_strdup_vprintf(format, args);
  va_end(args);
  std::string result = text;
  g_free(text);
  return result;
}

// A delay for people to read, in the window's language: "5 minutes", "90 seconds".
std::string DelayWords(unsigned seconds) {
  if (seconds % 60 == 0) return Printf(ngettext("%u minute", "%u minutes", seconds / 60), seconds / 60);
  return Printf(ngettext("%u second", "%u seconds", seconds), seconds);
}

// The minutes the delay's control shows for a delay in seconds (toddle --autostart 90s).
int MinutesShown(unsigned seconds) { return static_cast<int>(toddle::idle::MinutesShown(seconds)); }

// A setting of the desktop's own (GSettings), or none where this system has no such schema or
// key (not GNOME's settings installed).
GSettings* DesktopSetting(const char* schemaId, const char* key) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schemaId, TRUE) : nullptr;
  if (!schema) return nullptr;
  const bool hasKey = g_settings_schema_has_key(schema, key);
  g_settings_schema_unref(schema);
  return hasKey ? g_settings_new(schemaId) : nullptr;
}

// The text of one element of the settings dialog's layout, by its design name.
std::string DdrText(const char* name) {
  for (const auto& element : toddle::program::DdrLayout().elements) {
    if (element.name == name) return element.text;
  }
  return {};
}

// A button whose label carries a mnemonic. Its label alone names it for screen readers (a
// button made with gtk_button_new_with_mnemonic is named twice over, once with the underscore).
GtkWidget* MnemonicButton(const char* text) {
  GtkWidget* button = gtk_button_new();
  GtkWidget* label = gtk_label_new_with_mnemonic(text);
  gtk_button_set_child(GTK_BUTTON(button), label);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), button);
  return button;
}

GtkWidget* WrappedLabel(const char* text = nullptr) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  return label;
}

// A switch on `row` of `grid`, after its label, which names it for screen readers too (its
// mnemonic makes it so).
GtkWidget* SwitchRow(GtkWidget* grid, int row, const char* text, bool active) {
  GtkWidget* label = gtk_label_new_with_mnemonic(text);
  gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_widget_set_hexpand(label, TRUE);
  GtkWidget* sw = gtk_switch_new();
  gtk_widget_set_halign(sw, GTK_ALIGN_END);
  gtk_widget_set_valign(sw, GTK_ALIGN_CENTER);
  gtk_switch_set_active(GTK_SWITCH(sw), active);
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), sw);
  gtk_grid_attach(GTK_GRID(grid), label, 0, row, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), sw, 1, row, 1, 1);
  return sw;
}

// Where what the last change did is said, in words: a status line, read out when it changes.
GtkWidget* StatusLabel() {
  GtkWidget* label = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_visible(label, FALSE);
  return label;
}

// Where another screen saver shows Toddle: what the window says of it.
std::string HostWords(SaverHost host) {
  if (host == SaverHost::kMateSaver) {
    return _("MATE's screen saver shows Toddle on this desktop: choose Toddle and the idle time in the screen "
             "saver's preferences.");
  }
  return _("The X11 screen-saver daemon runs on this display: choose Toddle and the idle time in its settings.");
}

// What turning on or off came to, in the window's words: no file names, no commands.
std::string OutcomeWords(const SwitchOutcome& outcome) {
  std::string said;
  switch (outcome.result) {
    case SwitchResult::kOn:
      said = Printf(_("On: Toddle shows after %s of idle, in this session and the next ones."),
                    DelayWords(outcome.choice.delaySeconds).c_str());
      if (outcome.choice.lock) said += std::string(" ") + _("The screen locks when it ends.");
      return said;
    case SwitchResult::kOff: return _("Off: Toddle no longer starts by itself.");
    case SwitchResult::kCanWatch: return {};
    case SwitchResult::kOtherSaver: said = HostWords(outcome.host); break;
    case SwitchResult::kNoIdleNotice:
      said = _("This desktop does not tell programs when the computer is idle, so Toddle cannot start by itself "
               "here.");
      break;
    case SwitchResult::kNoDisplay: said = _("Toddle cannot reach this session's display."); break;
    case SwitchResult::kWatcherRuns: said = _("Another idle watcher of Toddle runs in this session and did not stop."); break;
    case SwitchResult::kNoAnswer: said = _("Toddle's idle watcher did not answer in time."); break;
    case SwitchResult::kWatcherFailed: said = _("Toddle's idle watcher could not start in this session."); break;
    case SwitchResult::kCannotRunWatcher: said = _("Toddle's idle watcher is missing from this installation."); break;
    case SwitchResult::kCannotWriteEntry:
      said = Printf(_("The programs that start with your session cannot be changed: %s."), g_strerror(outcome.error));
      break;
    case SwitchResult::kCannotRemoveEntry:
      said = Printf(_("Toddle cannot be taken off the programs that start with your session: %s."),
                    g_strerror(outcome.error));
      break;
    case SwitchResult::kNoProgram: said = _("Toddle's own program cannot be found."); break;
    case SwitchResult::kNoHome: said = _("Your home folder is not known, so nothing can be kept for your sessions."); break;
  }
  if (outcome.earlierKept) said += std::string(" ") + _("What was set before is kept.");
  return said;
}

// GNOME's own blank (and lock), when it comes at or before the saver's delay, which would then
// never show: what the window advises. Empty otherwise, and where GNOME never blanks.
std::string BlankAdvice(unsigned delaySeconds, unsigned gnomeSeconds) {
  if (gnomeSeconds == 0 || gnomeSeconds > delaySeconds) return {};
  return Printf(_("GNOME blanks and locks the screen after %s of idle, at or before %s here, so the saver would "
                  "not show. Choose fewer minutes here, or a longer Screen Blank in GNOME's Settings, Power."),
                DelayWords(gnomeSeconds).c_str(), DelayWords(delaySeconds).c_str());
}

// What the switch asks for: on with a delay (and the lock), or off.
struct Wanted {
  bool on = false;
  unsigned delaySeconds = 300;
  bool lock = false;
  bool operator==(const Wanted& o) const {
    return on == o.on && (!on || (delaySeconds == o.delaySeconds && lock == o.lock));
  }
  bool operator!=(const Wanted& o) const { return !(*this == o); }
};

// The delay and the lock chosen while the switch is off, kept for the next time it is turned
// on (there is no entry then to hold them): $XDG_CONFIG_HOME/toddle/settings-window.ini.
class KeptChoice {
 public:
  KeptChoice() : path_(g_build_filename(g_get_user_config_dir(), "toddle", "settings-window.ini", nullptr)) {}
  ~KeptChoice() { g_free(path_); }
  KeptChoice(const KeptChoice&) = delete;
  KeptChoice& operator=(const KeptChoice&) = delete;

  std::optional<unsigned> Delay() const {
    const std::optional<int> value = Read("delay-seconds");
    if (!value || *value <= 0 || static_cast<unsigned>(*value) > toddle::idle::kMaxIdleSeconds) return std::nullopt;
    return static_cast<unsigned>(*value);
  }
  std::optional<bool> Lock() const {
    const std::optional<int> value = Read("lock");
    if (!value) return std::nullopt;
    return *value != 0;
  }
  void Keep(unsigned delaySeconds, bool lock) {
    GKeyFile* file = g_key_file_new();
    g_key_file_set_integer(file, kGroup, "delay-seconds", static_cast<int>(delaySeconds));
    g_key_file_set_boolean(file, kGroup, "lock", lock);
    gchar* folder = g_path_get_dirname(path_);
    // Not kept is not a fault the user must hear of: the controls still show the choice.
    if (g_mkdir_with_parents(folder, 0700) == 0) g_key_file_save_to_file(file, path_, nullptr);
    g_free(folder);
    g_key_file_free(file);
  }

 private:
  static constexpr const char* kGroup = "Start by itself";
  std::optional<int> Read(const char* key) const {
    GKeyFile* file = g_key_file_new();
    std::optional<int> value;
    if (g_key_file_load_from_file(file, path_, G_KEY_FILE_NONE, nullptr)) {
      GError* error = nullptr;
      const int read = g_key_file_get_integer(file, kGroup, key, &error);
      if (error) {
        // A boolean written as a word.
        g_clear_error(&error);
        const gboolean flag = g_key_file_get_boolean(file, kGroup, key, &error);
        if (!error) value = flag ? 1 : 0;
        g_clear_error(&error);
      } else {
        value = read;
      }
    }
    g_key_file_free(file);
    return value;
  }
  gchar* path_;
};

// A switch applied on a worker thread, so that the window stays live while a watcher starts
// (which may take seconds when the session is slow to answer).
struct Job {
  std::string toddle;
  Wanted wanted;
  WatcherChoice choice;
  SwitchOutcome outcome;
};

class SettingsWindow {
 public:
  SettingsWindow(GtkApplication* app, std::string toddle);
  ~SettingsWindow();
  SettingsWindow(const SettingsWindow&) = delete;
  SettingsWindow& operator=(const SettingsWindow&) = delete;

  GtkWindow* Window() const { return GTK_WINDOW(window_); }

 private:
  GtkWidget* BuildPreview();
  GtkWidget* BuildSwitch();
  GtkWidget* BuildHostNotice();
  GtkWidget* BuildCredits();

  static gboolean OnStateSet(GtkSwitch* sw, gboolean state, gpointer self);
  static void OnDelayChanged(GtkSpinButton* spin, gpointer self);
  static void OnShowNow(GtkButton* button, gpointer self);
  static void OnSaverEnded(GObject* process, GAsyncResult* result, gpointer self);
  static void OnOpenHostSettings(GtkButton* button, gpointer self);
  static gboolean OnCloseRequest(GtkWindow* window, gpointer self);
  static void RunJob(GTask* task, gpointer source, gpointer data, GCancellable* cancellable);
  static void OnJobDone(GObject* source, GAsyncResult* result, gpointer self);
  static void RunHostCheck(GTask* task, gpointer source, gpointer data, GCancellable* cancellable);
  static void OnHostChecked(GObject* source, GAsyncResult* result, gpointer self);
  static void OnBlankChanged(GSettings* settings, const gchar* key, gpointer self);
  static void OnSessionBus(GObject* source, GAsyncResult* result, gpointer self);
  static void OnSystemBus(GObject* source, GAsyncResult* result, gpointer self);
  static void OnLockReply(GObject* bus, GAsyncResult* result, gpointer self);

  Wanted FromControls() const;
  // Starts applying what the controls ask for, unless a job runs: then once it ends.
  void Apply();
  // The controls as `applied_` is, without applying anything.
  void ShowApplied();
  void Say(const std::string& text);
  void ShowAdvice();
  void CheckHost();
  void CheckLock();
  void LockAnswer(bool found);
  void Quit();

  GtkApplication* app_;
  std::string toddle_;
  SaverHost host_ = SaverHost::kToddle;
  GtkWidget* window_ = nullptr;
  GtkWidget* preview_ = nullptr;
  GtkWidget* switchBox_ = nullptr;
  GtkWidget* hostBox_ = nullptr;
  GtkWidget* hostNotice_ = nullptr;
  GtkWidget* switch_ = nullptr;
  GtkWidget* delay_ = nullptr;
  GtkWidget* lock_ = nullptr;
  GtkWidget* noLock_ = nullptr;
  GtkWidget* advice_ = nullptr;
  GtkWidget* outcome_ = nullptr;
  GtkWidget* hostOutcome_ = nullptr;
  GtkWidget* showNow_ = nullptr;
  // GNOME's blank delay, followed while the window is open; none off GNOME.
  GSettings* gnomeSession_ = nullptr;
  KeptChoice kept_;
  // The entry as read at the start and as last written: its watcher choices are kept.
  WatcherChoice choice_;
  Wanted applied_;
  bool busy_ = false;
  // The window was closed: it ends once the last choice is applied.
  bool closing_ = false;
  bool saverShowing_ = false;
  // Answers of the lock check still to come, and whether one found a lock.
  int lockAnswersDue_ = 0;
  bool lockFound_ = false;
  std::unique_ptr<toddle::gtk::PreviewPlatform> platform_;
  std::unique_ptr<toddle::program::ProgramRun> run_;
};

SettingsWindow::SettingsWindow(GtkApplication* app, std::string toddle) : app_(app), toddle_(std::move(toddle)) {
  window_ = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window_), "Toddle");
  gtk_window_set_icon_name(GTK_WINDOW(window_), TODDLE_APP_ID);
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  g_signal_connect(window_, "close-request", G_CALLBACK(&SettingsWindow::OnCloseRequest), this);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  gtk_widget_set_margin_top(column, 18);
  gtk_widget_set_margin_bottom(column, 18);
  gtk_widget_set_margin_start(column, 18);
  gtk_widget_set_margin_end(column, 18);
  gtk_box_append(GTK_BOX(column), BuildPreview());
  // The switch until the check says another screen saver shows Toddle here.
  gtk_box_append(GTK_BOX(column), BuildSwitch());
  gtk_box_append(GTK_BOX(column), BuildHostNotice());

  showNow_ = MnemonicButton(_("Show _now"));
  gtk_widget_set_halign(showNow_, GTK_ALIGN_START);
  gtk_widget_set_tooltip_text(showNow_, _("The saver full screen until a key, a click or the pointer moves"));
  g_signal_connect(showNow_, "clicked", G_CALLBACK(&SettingsWindow::OnShowNow), this);
  gtk_box_append(GTK_BOX(column), showNow_);

  gtk_box_append(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
  gtk_box_append(GTK_BOX(column), BuildCredits());
  gtk_window_set_child(GTK_WINDOW(window_), column);

  // The saver runs in the pane as it runs on a screen: its request, its forms, its timer.
  platform_ = std::make_unique<toddle::gtk::PreviewPlatform>(GTK_DRAWING_AREA(preview_), kPreviewScreenWidth);
  platform_->SetCommandLine(u"/s");
  run_ = std::make_unique<toddle::program::ProgramRun>();
  platform_->Run();
  CheckHost();
  CheckLock();
}

SettingsWindow::~SettingsWindow() {
  if (gnomeSession_) g_object_unref(gnomeSession_);
  // The forms go before the platform they draw on.
  run_.reset();
  platform_.reset();
}

GtkWidget* SettingsWindow::BuildPreview() {
  preview_ = GTK_WIDGET(g_object_new(GTK_TYPE_DRAWING_AREA, "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr));
  gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(preview_), kPaneWidth);
  gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(preview_), kPaneHeight);
  gtk_widget_set_halign(preview_, GTK_ALIGN_CENTER);
  gtk_accessible_update_property(GTK_ACCESSIBLE(preview_), GTK_ACCESSIBLE_PROPERTY_LABEL, _("Preview"), -1);
  gtk_accessible_update_property(GTK_ACCESSIBLE(preview_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 _("Toddle as it shows on the screen, in miniature"), -1);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_widget_set_halign(frame, GTK_ALIGN_CENTER);
  gtk_frame_set_child(GTK_FRAME(frame), preview_);
  return frame;
}

GtkWidget* SettingsWindow::BuildSwitch() {
  const std::optional<WatcherChoice> entry = toddle::idle::ReadAutostart();
  if (entry) {
    choice_ = *entry;
  } else {
    // Off: the delay and the lock chosen the last time, else a delay under the desktop's own
    // blank (GNOME and KDE Plasma blank at five minutes) and the desktop's own lock choice.
    choice_.delaySeconds = kept_.Delay().value_or(DesktopIs("GNOME") || DesktopIs("KDE") ? 4 * 60 : 5 * 60);
    std::optional<bool> lock = kept_.Lock();
    if (!lock && DesktopIs("GNOME")) {
      if (GSettings* screensaver = DesktopSetting("org.gnome.desktop.screensaver", "lock-enabled")) {
        lock = g_settings_get_boolean(screensaver, "lock-enabled") != FALSE;
        g_object_unref(screensaver);
      }
    }
    choice_.lock = lock.value_or(false);
  }
  applied_ = {entry.has_value(), choice_.delaySeconds, choice_.lock};

  GtkWidget* grid = gtk_grid_new();
  switchBox_ = grid;
  gtk_grid_set_row_spacing(GTK_GRID(grid), 12);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);

  switch_ = SwitchRow(grid, 0, _("_Start by itself when the computer is idle"), applied_.on);

  GtkWidget* delayLabel = gtk_label_new_with_mnemonic(_("_Minutes of idle before it starts"));
  gtk_widget_set_halign(delayLabel, GTK_ALIGN_START);
  constexpr double kMaxMinutes = toddle::idle::kMaxIdleSeconds / 60;
  delay_ = gtk_spin_button_new_with_range(1, kMaxMinutes, 1);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(delay_), TRUE);
  // A delay in seconds shows as the minutes it comes to; it is written again only when the user
  // changes it.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(delay_), MinutesShown(choice_.delaySeconds));
  gtk_label_set_mnemonic_widget(GTK_LABEL(delayLabel), delay_);
  gtk_grid_attach(GTK_GRID(grid), delayLabel, 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), delay_, 1, 1, 1, 1);

  lock_ = SwitchRow(grid, 2, _("_Lock the screen when it ends"), choice_.lock);
  // Said once the check finds neither a lock of the desktop's nor logind's.
  noLock_ = WrappedLabel(_("This desktop has no screen lock that Toddle can ask for: the saver ends without a lock."));
  gtk_widget_add_css_class(noLock_, "dim-label");
  gtk_widget_set_visible(noLock_, FALSE);
  gtk_grid_attach(GTK_GRID(grid), noLock_, 0, 3, 2, 1);

  // GNOME's own blank delay, when it comes first (followed as it changes); and what the last
  // change did.
  advice_ = WrappedLabel();
  gtk_widget_add_css_class(advice_, "warning");
  gtk_grid_attach(GTK_GRID(grid), advice_, 0, 4, 2, 1);
  outcome_ = StatusLabel();
  gtk_grid_attach(GTK_GRID(grid), outcome_, 0, 5, 2, 1);
  // The schema is installed on many desktops; only GNOME's own blank reads it.
  if (DesktopIs("GNOME")) gnomeSession_ = DesktopSetting("org.gnome.desktop.session", "idle-delay");
  if (gnomeSession_) g_signal_connect(gnomeSession_, "changed::idle-delay", G_CALLBACK(&SettingsWindow::OnBlankChanged), this);
  ShowAdvice();

  // A switch shows the change as pending (its state the old one) until it is applied.
  g_signal_connect(switch_, "state-set", G_CALLBACK(&SettingsWindow::OnStateSet), this);
  g_signal_connect(lock_, "state-set", G_CALLBACK(&SettingsWindow::OnStateSet), this);
  g_signal_connect(delay_, "value-changed", G_CALLBACK(&SettingsWindow::OnDelayChanged), this);
  return grid;
}

GtkWidget* SettingsWindow::BuildHostNotice() {
  hostBox_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  hostNotice_ = WrappedLabel();
  gtk_box_append(GTK_BOX(hostBox_), hostNotice_);
  GtkWidget* open = MnemonicButton(_("Open the screen saver's _settings"));
  gtk_widget_set_halign(open, GTK_ALIGN_START);
  g_signal_connect(open, "clicked", G_CALLBACK(&SettingsWindow::OnOpenHostSettings), this);
  gtk_box_append(GTK_BOX(hostBox_), open);
  hostOutcome_ = StatusLabel();
  gtk_box_append(GTK_BOX(hostBox_), hostOutcome_);
  gtk_widget_set_visible(hostBox_, FALSE);
  return hostBox_;
}

GtkWidget* SettingsWindow::BuildCredits() {
  // The settings dialog's own words: its heading and the author's name, the home page's
  // heading and the link, which opens the built-in address only. The headings are the
  // dialog's (Japanese) in Japanese, and in the window's language otherwise.
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  /* Translators: the settings dialog's heading of the author's name (制作者). */
  GtkWidget* authorHeading = gtk_label_new(_("Author"));
  GtkWidget* author = gtk_label_new(DdrText("Text7").c_str());
  /* Translators: the settings dialog's heading of the author's home page (作者ホームページ). */
  const char* homeHeadingText = _("Author's home page");
  GtkWidget* homeHeading = gtk_label_new(homeHeadingText);
  GtkWidget* link = gtk_link_button_new(toddle::program::kHomePage);
  gtk_accessible_update_property(GTK_ACCESSIBLE(link), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 (std::string(homeHeadingText) + " " + toddle::program::kHomePage).c_str(), -1);
  gtk_widget_set_halign(link, GTK_ALIGN_START);
  const std::string versionText = Printf(_("Version %s"), TODDLE_VERSION);
  GtkWidget* version = gtk_label_new(versionText.c_str());
  gtk_widget_add_css_class(version, "dim-label");
  for (GtkWidget* label : {authorHeading, author, homeHeading, version}) gtk_widget_set_halign(label, GTK_ALIGN_START);
  gtk_grid_attach(GTK_GRID(grid), authorHeading, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), author, 1, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), homeHeading, 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), link, 1, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), version, 0, 2, 2, 1);
  return grid;
}

Wanted SettingsWindow::FromControls() const {
  const int minutes = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(delay_));
  // A delay in seconds that the spin button rounds stays as it was until the minutes change.
  const bool unchangedSeconds = minutes == MinutesShown(choice_.delaySeconds);
  return {gtk_switch_get_active(GTK_SWITCH(switch_)) != FALSE,
          unchangedSeconds ? choice_.delaySeconds : static_cast<unsigned>(minutes) * 60,
          gtk_switch_get_active(GTK_SWITCH(lock_)) != FALSE};
}

gboolean SettingsWindow::OnCloseRequest(GtkWindow* window, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  w.closing_ = true;
  if (!w.busy_ && (w.host_ != SaverHost::kToddle || w.FromControls() == w.applied_)) {
    w.Quit();
    return TRUE;
  }
  // A change is being applied, or the last one is still to be: the window steps aside, and
  // the program ends once the controls' last choice is applied. Should that fail, the window
  // comes back and says why.
  gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
  w.Apply();
  return TRUE;
}

void SettingsWindow::Quit() {
  if (saverShowing_) return;  // the saver's end brings the window back
  g_application_quit(G_APPLICATION(app_));
}

gboolean SettingsWindow::OnStateSet(GtkSwitch* /*sw*/, gboolean /*state*/, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  w.Apply();
  // The switch's state (what is set) follows once the change is applied.
  return TRUE;
}

void SettingsWindow::OnDelayChanged(GtkSpinButton* /*spin*/, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  w.ShowAdvice();
  w.Apply();
}

void SettingsWindow::OnBlankChanged(GSettings* /*settings*/, const gchar* /*key*/, gpointer self) {
  static_cast<SettingsWindow*>(self)->ShowAdvice();
}

void SettingsWindow::Apply() {
  const Wanted wanted = FromControls();
  if (busy_) return;
  if (!wanted.on && !applied_.on) {
    // Off, and staying off: the delay and the lock are kept for the next time it is turned on.
    if (wanted.delaySeconds != choice_.delaySeconds || wanted.lock != choice_.lock) {
      choice_.delaySeconds = wanted.delaySeconds;
      choice_.lock = wanted.lock;
      kept_.Keep(wanted.delaySeconds, wanted.lock);
    }
    gtk_switch_set_state(GTK_SWITCH(lock_), wanted.lock);
  }
  if (wanted == applied_) {
    ShowApplied();
    if (closing_) Quit();
    return;
  }
  busy_ = true;
  auto* job = new Job{toddle_, wanted, choice_, {}};
  job->choice.delaySeconds = wanted.delaySeconds;
  job->choice.lock = wanted.lock;
  GTask* task = g_task_new(nullptr, nullptr, &SettingsWindow::OnJobDone, this);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, &SettingsWindow::RunJob);
  g_object_unref(task);
}

void SettingsWindow::RunJob(GTask* task, gpointer /*source*/, gpointer data, GCancellable* /*cancellable*/) {
  Job& job = *static_cast<Job*>(data);
  job.outcome = job.wanted.on ? toddle::idle::TurnOn(job.toddle, job.choice)
                              : toddle::idle::TurnOff(job.choice.x11Only, job.choice.display);
  g_task_return_boolean(task, TRUE);
}

void SettingsWindow::OnJobDone(GObject* /*source*/, GAsyncResult* result, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  const Job& job = *static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
  w.busy_ = false;
  w.Say(OutcomeWords(job.outcome));
  if (job.outcome.ok()) {
    w.applied_ = job.wanted;
    w.choice_ = job.choice;
    if (!job.wanted.on) w.kept_.Keep(job.choice.delaySeconds, job.choice.lock);
    // The user may have changed the controls while it ran; closed, the window ends once the
    // last choice is applied.
    w.Apply();
    return;
  }
  // What was there is kept: the controls show it again, and the words say why. A window
  // closed meanwhile comes back to say it.
  w.ShowApplied();
  if (w.closing_) {
    w.closing_ = false;
    gtk_window_present(GTK_WINDOW(w.window_));
  }
}

void SettingsWindow::ShowApplied() {
  g_signal_handlers_block_by_func(switch_, reinterpret_cast<gpointer>(&SettingsWindow::OnStateSet), this);
  g_signal_handlers_block_by_func(lock_, reinterpret_cast<gpointer>(&SettingsWindow::OnStateSet), this);
  g_signal_handlers_block_by_func(delay_, reinterpret_cast<gpointer>(&SettingsWindow::OnDelayChanged), this);
  gtk_switch_set_active(GTK_SWITCH(switch_), applied_.on);
  gtk_switch_set_state(GTK_SWITCH(switch_), applied_.on);
  const bool lock = applied_.on ? applied_.lock : choice_.lock;
  gtk_switch_set_active(GTK_SWITCH(lock_), lock);
  gtk_switch_set_state(GTK_SWITCH(lock_), lock);
  if (gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(delay_)) != MinutesShown(choice_.delaySeconds)) {
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(delay_), MinutesShown(choice_.delaySeconds));
  }
  g_signal_handlers_unblock_by_func(delay_, reinterpret_cast<gpointer>(&SettingsWindow::OnDelayChanged), this);
  g_signal_handlers_unblock_by_func(lock_, reinterpret_cast<gpointer>(&SettingsWindow::OnStateSet), this);
  g_signal_handlers_unblock_by_func(switch_, reinterpret_cast<gpointer>(&SettingsWindow::OnStateSet), this);
  ShowAdvice();
}

void SettingsWindow::Say(const std::string& text) {
  GtkWidget* line = host_ == SaverHost::kToddle ? outcome_ : hostOutcome_;
  gtk_label_set_text(GTK_LABEL(line), text.c_str());
  gtk_widget_set_visible(line, !text.empty());
}

void SettingsWindow::ShowAdvice() {
  std::string advice;
  if (gnomeSession_) {
    const unsigned delay = static_cast<unsigned>(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(delay_))) * 60;
    advice = BlankAdvice(delay, g_settings_get_uint(gnomeSession_, "idle-delay"));
  }
  gtk_label_set_text(GTK_LABEL(advice_), advice.c_str());
  gtk_widget_set_visible(advice_, !advice.empty());
}

// Who shows Toddle here: the watcher's own check, on a worker thread (it asks the session's
// bus and display). Where another screen saver does, its notice takes the switch's place.
void SettingsWindow::CheckHost() {
  auto* job = new Job{toddle_, {}, choice_, {}};
  GTask* task = g_task_new(nullptr, nullptr, &SettingsWindow::OnHostChecked, this);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, &SettingsWindow::RunHostCheck);
  g_object_unref(task);
}

void SettingsWindow::RunHostCheck(GTask* task, gpointer /*source*/, gpointer data, GCancellable* /*cancellable*/) {
  Job& job = *static_cast<Job*>(data);
  job.outcome.result = SwitchResult::kCanWatch;
  job.outcome.host = toddle::idle::WhoShowsToddle(job.choice.x11Only, job.choice.display);
  if (job.outcome.host != SaverHost::kToddle) job.outcome.result = SwitchResult::kOtherSaver;
  g_task_return_boolean(task, TRUE);
}

void SettingsWindow::OnHostChecked(GObject* /*source*/, GAsyncResult* result, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  const Job& job = *static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
  if (job.outcome.result != SwitchResult::kOtherSaver || w.applied_.on || w.busy_) return;
  w.host_ = job.outcome.host;
  gtk_label_set_text(GTK_LABEL(w.hostNotice_), HostWords(w.host_).c_str());
  gtk_widget_set_visible(w.switchBox_, FALSE);
  gtk_widget_set_visible(w.hostBox_, TRUE);
}

// Whether this desktop has a lock that the watcher can ask for: a screen saver's lock on the
// session bus (GNOME's or the freedesktop one), or a logind session of the user's on the
// system bus. Asked without waiting; the window says so when none answers.
void SettingsWindow::CheckLock() {
  // Three answers: the two names on the session bus, and logind's session of this process.
  lockAnswersDue_ = 3;
  g_bus_get(G_BUS_TYPE_SESSION, nullptr, &SettingsWindow::OnSessionBus, this);
  g_bus_get(G_BUS_TYPE_SYSTEM, nullptr, &SettingsWindow::OnSystemBus, this);
}

void SettingsWindow::OnSessionBus(GObject* /*source*/, GAsyncResult* result, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  for (const char* name : {"org.gnome.ScreenSaver", "org.freedesktop.ScreenSaver"}) {
    if (!bus) {
      w.LockAnswer(false);
      continue;
    }
    g_dbus_connection_call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", g_variant_new("(s)", name), G_VARIANT_TYPE("(b)"),
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &SettingsWindow::OnLockReply, self);
  }
  if (bus) g_object_unref(bus);
}

void SettingsWindow::OnSystemBus(GObject* /*source*/, GAsyncResult* result, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  GDBusConnection* bus = g_bus_get_finish(result, nullptr);
  if (!bus) {
    w.LockAnswer(false);
    return;
  }
  // "auto": this process's session, or (a program started outside it, as desktops start
  // applications in scopes of their own) the user's graphical session.
  g_dbus_connection_call(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                         "GetSession", g_variant_new("(s)", "auto"), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, &SettingsWindow::OnLockReply, self);
  g_object_unref(bus);
}

void SettingsWindow::OnLockReply(GObject* bus, GAsyncResult* result, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  bool found = false;
  if (reply) {
    if (g_variant_is_of_type(reply, G_VARIANT_TYPE("(b)"))) {
      gboolean owned = FALSE;
      g_variant_get(reply, "(b)", &owned);
      found = owned != FALSE;
    } else {
      found = true;  // logind's session of this process: its path
    }
    g_variant_unref(reply);
  }
  w.LockAnswer(found);
}

void SettingsWindow::LockAnswer(bool found) {
  lockFound_ = lockFound_ || found;
  if (--lockAnswersDue_ == 0) gtk_widget_set_visible(noLock_, !lockFound_);
}

void SettingsWindow::OnShowNow(GtkButton* /*button*/, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  if (w.saverShowing_) return;
  const std::vector<std::string> command = toddle::settings::ShowNowCommand(w.toddle_, WaylandSession());
  std::vector<const char*> argv;
  for (const std::string& a : command) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* saver = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, &error);
  if (!saver) {
    w.Say(Printf(_("The saver did not start: %s"), error->message));
    g_error_free(error);
    return;
  }
  // The window steps aside while the saver shows, and comes back when input ends it.
  w.saverShowing_ = true;
  g_application_hold(G_APPLICATION(w.app_));
  gtk_widget_set_visible(w.window_, FALSE);
  g_subprocess_wait_async(saver, nullptr, &SettingsWindow::OnSaverEnded, self);
  g_object_unref(saver);
}

void SettingsWindow::OnSaverEnded(GObject* process, GAsyncResult* result, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  GSubprocess* saver = G_SUBPROCESS(process);
  g_subprocess_wait_finish(saver, result, nullptr);
  w.saverShowing_ = false;
  if (!g_subprocess_get_successful(saver)) w.Say(_("The saver ended with a fault: see the session's log."));
  gtk_window_present(GTK_WINDOW(w.window_));
  g_application_release(G_APPLICATION(w.app_));
}

void SettingsWindow::OnOpenHostSettings(GtkButton* /*button*/, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  for (const std::string& program : toddle::settings::HostSettingsPrograms(w.host_)) {
    gchar* path = g_find_program_in_path(program.c_str());
    if (!path) continue;
    const char* argv[] = {path, nullptr};
    GError* error = nullptr;
    GSubprocess* tool = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_NONE, &error);
    g_free(path);
    if (tool) {
      // Reaped when it ends, so that no settings program is left a zombie of this window.
      g_subprocess_wait_async(tool, nullptr, nullptr, nullptr);
      g_object_unref(tool);
      w.Say("");
      return;
    }
    w.Say(Printf(_("It did not start: %s"), error->message));
    g_error_free(error);
    return;
  }
  w.Say(_("The screen saver's settings program is not installed."));
}

// GNOME's dark style is a setting of its own (org.gnome.desktop.interface color-scheme), which
// GTK 4.8 does not read by itself: follow it where the desktop has it.
void FollowDarkStyle() {
  GSettings* interface = DesktopSetting("org.gnome.desktop.interface", "color-scheme");
  if (!interface) return;
  const auto apply = +[](GSettings* settings, const gchar* /*key*/, gpointer /*data*/) {
    gchar* scheme = g_settings_get_string(settings, "color-scheme");
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                 g_strcmp0(scheme, "prefer-dark") == 0, nullptr);
    g_free(scheme);
  };
  apply(interface, nullptr, nullptr);
  // Kept for the life of the process, to hear the changes.
  g_signal_connect(interface, "changed::color-scheme", G_CALLBACK(apply), nullptr);
}

std::unique_ptr<SettingsWindow> theWindow;

void OnActivate(GtkApplication* app, gpointer /*data*/) {
  // A second start shows the window that is open.
  if (theWindow) {
    gtk_window_present(theWindow->Window());
    return;
  }
  FollowDarkStyle();
  const std::string toddle = toddle::settings::ToddleBeside(toddle::idle::ThisProgram(), &Executable);
  if (toddle.empty()) {
    g_printerr("toddle-settings: toddle is not installed beside this program\n");
    return;
  }
  // The watchers the switch starts are this process's children: GLib reaps each as it ends
  // (stopped by the switch, by toddle --autostart off, or by the session).
  toddle::idle::OnWatcherStarted([](pid_t pid) { g_child_watch_add(pid, [](GPid, gint, gpointer) {}, nullptr); });
  theWindow = std::make_unique<SettingsWindow>(app, toddle);
  gtk_window_present(theWindow->Window());
}

// The translations: beside this program in the build tree (share/locale, as the build lays
// them out), else where they are installed relative to it (the prefix's share/locale).
void UseTranslations() {
  setlocale(LC_ALL, "");
  std::string folder;
  const std::string self = toddle::idle::ThisProgram();
  if (!self.empty()) {
    gchar* dir = g_path_get_dirname(self.c_str());
    gchar* beside = g_build_filename(dir, "share", "locale", nullptr);
    gchar* installed = g_build_filename(dir, TODDLE_LOCALE_FROM_PROGRAM, nullptr);
    folder = g_file_test(beside, G_FILE_TEST_IS_DIR) ? beside : installed;
    g_free(installed);
    g_free(beside);
    g_free(dir);
  }
  if (!folder.empty()) bindtextdomain(GETTEXT_PACKAGE, folder.c_str());
  bind_textdomain_codeset(GETTEXT_PACKAGE, "UTF-8");
  textdomain(GETTEXT_PACKAGE);
}

}  // namespace

int main(int argc, char** argv) {
  UseTranslations();
  // The program's name is the application id, so that X11's WM_CLASS names the launcher as
  // Wayland's app_id does, and the desktop ties the window to it.
  g_set_prgname(TODDLE_APP_ID);
  g_set_application_name("Toddle");
  gtk_window_set_default_icon_name(TODDLE_APP_ID);
  GtkApplication* app = gtk_application_new(TODDLE_APP_ID, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(&OnActivate), nullptr);
  // Ctrl+W closes the window, as in GNOME's own.
  const char* const closeKeys[] = {"<Control>w", nullptr};
  gtk_application_set_accels_for_action(app, "window.close", closeKeys);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  theWindow.reset();
  g_object_unref(app);
  return status;
}
