// toddle-settings: Toddle's settings window on Linux (GTK 4). It shows the saver live in a
// small pane (the saver's own forms and painter, through the GTK backend), turns starting by
// itself on and off and sets the idle delay (the same switch as toddle --autostart, applied at
// once), shows the saver now, and credits the author as the settings dialog does. Where the
// desktop's own screen saver runs Toddle, it says so and opens that saver's settings instead.
#include <gtk/gtk.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/settings/desktop.h"
#include "backends/gtk/preview_platform.h"
#include "idle/autostart.h"
#include "idle/delay.h"
#include "program/settings/ddr.h"
#include "program/startup/module1.h"

#ifndef TODDLE_VERSION
#error "the build names the version (TODDLE_VERSION)"
#endif

namespace {

using toddle::idle::SwitchOutcome;
using toddle::idle::WatcherChoice;
using toddle::settings::SaverHost;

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

// Where what the last change did is said, in words: a status line, read out when it changes.
GtkWidget* StatusLabel() {
  GtkWidget* label = GTK_WIDGET(g_object_new(GTK_TYPE_LABEL, "accessible-role", GTK_ACCESSIBLE_ROLE_STATUS, nullptr));
  gtk_label_set_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_widget_set_visible(label, FALSE);
  return label;
}

// The switch's words as the window shows them: without the program's name that starts each line
// on a terminal ("toddle: ", "toddle: note: "), and without `drop` (the advice the window
// already shows beside the delay).
std::string InWindow(std::string said, const std::string& drop) {
  if (!drop.empty()) {
    const std::size_t at = said.find(drop);
    if (at != std::string::npos) said.erase(at, drop.size());
  }
  std::string shown;
  std::size_t start = 0;
  while (start <= said.size()) {
    std::size_t end = said.find('\n', start);
    if (end == std::string::npos) end = said.size();
    std::string line = said.substr(start, end - start);
    for (const char* prefix : {"toddle: note: ", "toddle: "}) {
      if (line.rfind(prefix, 0) == 0) {
        line.erase(0, std::strlen(prefix));
        break;
      }
    }
    if (!line.empty()) {
      if (!shown.empty()) shown += '\n';
      shown += line;
    }
    start = end + 1;
  }
  if (!shown.empty()) shown[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(shown[0])));
  return shown;
}

// What the switch asks for: on with a delay, or off.
struct Wanted {
  bool on = false;
  unsigned delaySeconds = 300;
  bool operator==(const Wanted& o) const { return on == o.on && (!on || delaySeconds == o.delaySeconds); }
  bool operator!=(const Wanted& o) const { return !(*this == o); }
};

// A switch applied on a worker thread, so that the window stays live while a watcher starts
// (which may take seconds when the session is slow to answer).
struct Job {
  std::string toddle;
  Wanted wanted;
  WatcherChoice choice;
  SwitchOutcome outcome;
  // GNOME's blank advice that turning on adds to what it says: the window shows it beside the
  // delay instead.
  std::string advice;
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

  static void OnSwitchActive(GObject* sw, GParamSpec* spec, gpointer self);
  static void OnDelayChanged(GtkSpinButton* spin, gpointer self);
  static void OnShowNow(GtkButton* button, gpointer self);
  static void OnSaverEnded(GObject* process, GAsyncResult* result, gpointer self);
  static void OnOpenHostSettings(GtkButton* button, gpointer self);
  static gboolean OnCloseRequest(GtkWindow* window, gpointer self);
  static void RunJob(GTask* task, gpointer source, gpointer data, GCancellable* cancellable);
  static void OnJobDone(GObject* source, GAsyncResult* result, gpointer self);

  Wanted FromControls() const;
  // Starts applying what the controls ask for, unless a job runs: then once it ends.
  void Apply();
  void Say(const std::string& text);
  void ShowAdvice();

  GtkApplication* app_;
  std::string toddle_;
  SaverHost host_;
  GtkWidget* window_ = nullptr;
  GtkWidget* preview_ = nullptr;
  GtkWidget* switch_ = nullptr;
  GtkWidget* delay_ = nullptr;
  GtkWidget* advice_ = nullptr;
  GtkWidget* outcome_ = nullptr;
  GtkWidget* showNow_ = nullptr;
  // The entry as read at the start and as last written: its watcher choices are kept.
  WatcherChoice choice_;
  Wanted applied_;
  bool busy_ = false;
  bool saverShowing_ = false;
  std::unique_ptr<toddle::gtk::PreviewPlatform> platform_;
  std::unique_ptr<toddle::program::ProgramRun> run_;
};

SettingsWindow::SettingsWindow(GtkApplication* app, std::string toddle)
    : app_(app),
      toddle_(std::move(toddle)),
      host_(toddle::settings::HostOf(g_getenv("XDG_CURRENT_DESKTOP") ? g_getenv("XDG_CURRENT_DESKTOP") : "",
                                     toddle::settings::DaemonRuns(g_getenv("DISPLAY") ? g_getenv("DISPLAY") : ""))) {
  window_ = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window_), "Toddle");
  gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
  // Closed, the window is hidden first: a switch that is being applied finishes, and then the
  // program ends.
  gtk_window_set_hide_on_close(GTK_WINDOW(window_), TRUE);
  g_signal_connect(window_, "close-request", G_CALLBACK(&SettingsWindow::OnCloseRequest), this);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 18);
  gtk_widget_set_margin_top(column, 18);
  gtk_widget_set_margin_bottom(column, 18);
  gtk_widget_set_margin_start(column, 18);
  gtk_widget_set_margin_end(column, 18);
  gtk_box_append(GTK_BOX(column), BuildPreview());
  gtk_box_append(GTK_BOX(column), host_ == SaverHost::Toddle ? BuildSwitch() : BuildHostNotice());

  showNow_ = MnemonicButton("Show _now");
  gtk_widget_set_halign(showNow_, GTK_ALIGN_START);
  gtk_widget_set_tooltip_text(showNow_, "The saver full screen until a key, a click or the pointer moves");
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
}

SettingsWindow::~SettingsWindow() {
  // The forms go before the platform they draw on.
  run_.reset();
  platform_.reset();
}

GtkWidget* SettingsWindow::BuildPreview() {
  preview_ = GTK_WIDGET(g_object_new(GTK_TYPE_DRAWING_AREA, "accessible-role", GTK_ACCESSIBLE_ROLE_IMG, nullptr));
  gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(preview_), kPaneWidth);
  gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(preview_), kPaneHeight);
  gtk_widget_set_halign(preview_, GTK_ALIGN_CENTER);
  gtk_accessible_update_property(GTK_ACCESSIBLE(preview_), GTK_ACCESSIBLE_PROPERTY_LABEL, "Preview", -1);
  gtk_accessible_update_property(GTK_ACCESSIBLE(preview_), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                 "Toddle as it shows on the screen, in miniature", -1);
  GtkWidget* frame = gtk_frame_new(nullptr);
  gtk_widget_set_halign(frame, GTK_ALIGN_CENTER);
  gtk_frame_set_child(GTK_FRAME(frame), preview_);
  return frame;
}

GtkWidget* SettingsWindow::BuildSwitch() {
  const std::optional<WatcherChoice> entry = toddle::idle::ReadAutostart();
  if (entry) choice_ = *entry;
  applied_ = {entry.has_value(), choice_.delaySeconds};

  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 12);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);

  GtkWidget* switchLabel = gtk_label_new_with_mnemonic("_Start by itself when the computer is idle");
  gtk_widget_set_halign(switchLabel, GTK_ALIGN_START);
  gtk_widget_set_hexpand(switchLabel, TRUE);
  switch_ = gtk_switch_new();
  gtk_widget_set_halign(switch_, GTK_ALIGN_END);
  gtk_widget_set_valign(switch_, GTK_ALIGN_CENTER);
  gtk_switch_set_active(GTK_SWITCH(switch_), applied_.on);
  // The visible label names the control for screen readers too (its mnemonic makes it so).
  gtk_label_set_mnemonic_widget(GTK_LABEL(switchLabel), switch_);
  gtk_grid_attach(GTK_GRID(grid), switchLabel, 0, 0, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), switch_, 1, 0, 1, 1);

  GtkWidget* delayLabel = gtk_label_new_with_mnemonic("_Minutes of idle before it starts");
  gtk_widget_set_halign(delayLabel, GTK_ALIGN_START);
  constexpr double kMaxMinutes = toddle::idle::kMaxIdleSeconds / 60;
  delay_ = gtk_spin_button_new_with_range(1, kMaxMinutes, 1);
  gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(delay_), TRUE);
  // A delay in seconds (toddle --autostart 90s) shows as the minutes it comes to, rounded up;
  // it is written again only when the user changes it.
  gtk_spin_button_set_value(GTK_SPIN_BUTTON(delay_), std::ceil(choice_.delaySeconds / 60.0));
  gtk_label_set_mnemonic_widget(GTK_LABEL(delayLabel), delay_);
  gtk_grid_attach(GTK_GRID(grid), delayLabel, 0, 1, 1, 1);
  gtk_grid_attach(GTK_GRID(grid), delay_, 1, 1, 1, 1);

  // GNOME's own blank delay, when it comes first; and what the last change did.
  advice_ = gtk_label_new(nullptr);
  gtk_label_set_wrap(GTK_LABEL(advice_), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(advice_), 50);
  gtk_label_set_xalign(GTK_LABEL(advice_), 0);
  gtk_widget_add_css_class(advice_, "warning");
  gtk_grid_attach(GTK_GRID(grid), advice_, 0, 2, 2, 1);
  outcome_ = StatusLabel();
  gtk_grid_attach(GTK_GRID(grid), outcome_, 0, 3, 2, 1);
  ShowAdvice();

  g_signal_connect(switch_, "notify::active", G_CALLBACK(&SettingsWindow::OnSwitchActive), this);
  g_signal_connect(delay_, "value-changed", G_CALLBACK(&SettingsWindow::OnDelayChanged), this);
  return grid;
}

GtkWidget* SettingsWindow::BuildHostNotice() {
  const bool mate = host_ == SaverHost::MateSaver;
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  GtkWidget* notice = gtk_label_new(mate ? "MATE's screen saver shows Toddle on this desktop: choose Toddle and "
                                           "the idle time in the screen saver's preferences."
                                         : "The X11 screen-saver daemon (XScreenSaver) runs on this display: choose "
                                           "Toddle and the idle time in its settings.");
  gtk_label_set_wrap(GTK_LABEL(notice), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(notice), 50);
  gtk_label_set_xalign(GTK_LABEL(notice), 0);
  gtk_box_append(GTK_BOX(box), notice);
  GtkWidget* open =
      MnemonicButton(mate ? "Open the screen saver's _preferences" : "Open the screen saver's _settings");
  gtk_widget_set_halign(open, GTK_ALIGN_START);
  g_signal_connect(open, "clicked", G_CALLBACK(&SettingsWindow::OnOpenHostSettings), this);
  gtk_box_append(GTK_BOX(box), open);
  outcome_ = StatusLabel();
  gtk_box_append(GTK_BOX(box), outcome_);
  return box;
}

GtkWidget* SettingsWindow::BuildCredits() {
  // The settings dialog's own words: its heading and the author's name, the home page's
  // heading and the link, which opens the built-in address only.
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 12);
  GtkWidget* authorHeading = gtk_label_new(DdrText("Text6").c_str());
  GtkWidget* author = gtk_label_new(DdrText("Text7").c_str());
  GtkWidget* homeHeading = gtk_label_new(DdrText("Text4").c_str());
  GtkWidget* link = gtk_link_button_new(toddle::program::kHomePage);
  gtk_accessible_update_property(GTK_ACCESSIBLE(link), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                 (DdrText("Text4") + " " + toddle::program::kHomePage).c_str(), -1);
  gtk_widget_set_halign(link, GTK_ALIGN_START);
  const std::string versionText = std::string("Version ") + TODDLE_VERSION;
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
  const bool unchangedSeconds = minutes == static_cast<int>(std::ceil(applied_.delaySeconds / 60.0));
  // A delay in seconds that the spin button rounds stays as it was until the minutes change.
  return {gtk_switch_get_active(GTK_SWITCH(switch_)) != FALSE,
          unchangedSeconds ? applied_.delaySeconds : static_cast<unsigned>(minutes) * 60};
}

gboolean SettingsWindow::OnCloseRequest(GtkWindow* window, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
  if (!w.busy_) g_application_quit(G_APPLICATION(w.app_));
  return TRUE;
}

void SettingsWindow::OnSwitchActive(GObject* /*sw*/, GParamSpec* /*spec*/, gpointer self) {
  static_cast<SettingsWindow*>(self)->Apply();
}

void SettingsWindow::OnDelayChanged(GtkSpinButton* /*spin*/, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  w.ShowAdvice();
  w.Apply();
}

void SettingsWindow::Apply() {
  const Wanted wanted = FromControls();
  if (busy_ || wanted == applied_) return;
  busy_ = true;
  auto* job = new Job{toddle_, wanted, choice_, {}, {}};
  job->choice.delaySeconds = wanted.delaySeconds;
  GTask* task = g_task_new(nullptr, nullptr, &SettingsWindow::OnJobDone, this);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, &SettingsWindow::RunJob);
  g_object_unref(task);
}

void SettingsWindow::RunJob(GTask* task, gpointer /*source*/, gpointer data, GCancellable* /*cancellable*/) {
  Job& job = *static_cast<Job*>(data);
  job.outcome = job.wanted.on ? toddle::idle::TurnOn(job.toddle, job.choice)
                              : toddle::idle::TurnOff(job.choice.x11Only, job.choice.display);
  if (job.wanted.on) job.advice = toddle::idle::GnomeBlankAdvice(job.choice.delaySeconds, toddle::idle::GnomeBlankSeconds());
  g_task_return_boolean(task, TRUE);
}

void SettingsWindow::OnJobDone(GObject* /*source*/, GAsyncResult* result, gpointer self) {
  auto& w = *static_cast<SettingsWindow*>(self);
  const Job& job = *static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
  w.busy_ = false;
  if (!gtk_widget_get_visible(w.window_) && !w.saverShowing_) {
    g_application_quit(G_APPLICATION(w.app_));
    return;
  }
  w.Say(InWindow(job.outcome.said, job.advice));
  if (job.outcome.ok) {
    w.applied_ = job.wanted;
    if (job.wanted.on) w.choice_ = job.choice;
  } else {
    // What was there is kept: the controls show it again, and the words say why.
    g_signal_handlers_block_by_func(w.switch_, reinterpret_cast<gpointer>(&SettingsWindow::OnSwitchActive), &w);
    g_signal_handlers_block_by_func(w.delay_, reinterpret_cast<gpointer>(&SettingsWindow::OnDelayChanged), &w);
    gtk_switch_set_active(GTK_SWITCH(w.switch_), w.applied_.on);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(w.delay_), std::ceil(w.applied_.delaySeconds / 60.0));
    g_signal_handlers_unblock_by_func(w.delay_, reinterpret_cast<gpointer>(&SettingsWindow::OnDelayChanged), &w);
    g_signal_handlers_unblock_by_func(w.switch_, reinterpret_cast<gpointer>(&SettingsWindow::OnSwitchActive), &w);
    w.ShowAdvice();
    return;
  }
  // The user changed the controls while it ran.
  w.Apply();
}

void SettingsWindow::Say(const std::string& text) {
  gtk_label_set_text(GTK_LABEL(outcome_), text.c_str());
  gtk_widget_set_visible(outcome_, !text.empty());
}

void SettingsWindow::ShowAdvice() {
  const unsigned delay = static_cast<unsigned>(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(delay_))) * 60;
  const std::string advice =
      toddle::idle::GnomeBlankAdvice(delay, toddle::idle::GnomeBlankSeconds(), toddle::idle::AdviceFor::kWindow);
  gtk_label_set_text(GTK_LABEL(advice_), advice.c_str());
  gtk_widget_set_visible(advice_, !advice.empty());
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
    w.Say(std::string("The saver did not start: ") + error->message);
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
  if (!g_subprocess_get_successful(saver)) w.Say("The saver ended with a fault: see the session's log.");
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
      g_object_unref(tool);
      w.Say("");
      return;
    }
    w.Say(std::string("It did not start: ") + error->message);
    g_error_free(error);
    return;
  }
  w.Say("Its settings program is not installed (" + toddle::settings::HostSettingsPrograms(w.host_).front() + ").");
}

// GNOME's dark style is a setting of its own (org.gnome.desktop.interface color-scheme), which
// GTK 4.8 does not read by itself: follow it where the desktop has it.
void FollowDarkStyle() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      source ? g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE) : nullptr;
  if (!schema) return;
  const bool hasKey = g_settings_schema_has_key(schema, "color-scheme");
  g_settings_schema_unref(schema);
  if (!hasKey) return;
  GSettings* interface = g_settings_new("org.gnome.desktop.interface");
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
  theWindow = std::make_unique<SettingsWindow>(app, toddle);
  gtk_window_present(theWindow->Window());
}

}  // namespace

int main(int argc, char** argv) {
  GtkApplication* app = gtk_application_new("com.example.Toddle.Settings", G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(app, "activate", G_CALLBACK(&OnActivate), nullptr);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  theWindow.reset();
  g_object_unref(app);
  return status;
}
