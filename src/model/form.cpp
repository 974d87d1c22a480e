// Form life: load from the stored layout, show, unload; events dispatched to the handlers.
#include "model/form.h"

#include <algorithm>

#include "model/platform.h"

namespace toddle::model {
namespace {
std::vector<Form*>& Loaded() {
  static std::vector<Form*> forms;
  return forms;
}
}  // namespace

class Form::EventScope {
 public:
  explicit EventScope(Form& form) : form_(form) { ++form_.eventDepth_; }
  ~EventScope() {
    // The handler may have unloaded the form; the object itself stays.
    if (--form_.eventDepth_ == 0 && form_.window_) form_.window_->ChangesDone();
  }
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;

 private:
  Form& form_;
};

Form::Form(FormSpec spec) : spec_(std::move(spec)), caption_(spec_.caption), bounds_(spec_.bounds) {}

Form::~Form() {
  if (loaded_) Discard();
  auto& loaded = Loaded();
  loaded.erase(std::remove(loaded.begin(), loaded.end(), this), loaded.end());
}

const std::vector<Form*>& Form::LoadedForms() { return Loaded(); }

void Form::UnloadAll() {
  // Copy: each unload changes the list.
  const std::vector<Form*> forms = Loaded();
  for (auto it = forms.rbegin(); it != forms.rend(); ++it) (*it)->Unload();
}

void Form::Load() {
  if (loaded_) return;
  Platform& platform = CurrentPlatform();
  elements_.clear();
  for (std::size_t i = 0; i < spec_.elements.size(); ++i) {
    elements_.push_back(std::make_unique<Element>(*this, spec_.elements[i], static_cast<int>(i)));
  }
  icon_ = spec_.icon.empty() ? nullptr : platform.LoadPicture(spec_.icon);
  loaded_ = true;
  shown_ = false;
  Loaded().push_back(this);
  window_ = platform.CreateNativeWindow(*this);
  if (!window_) {
    // No window could be made: the form stays unloaded, and with nothing else loaded the
    // process ends as after any last unload.
    Discard();
    if (Loaded().empty()) platform.LastFormUnloaded();
    return;
  }
  EventScope scope(*this);
  OnLoad();
}

void Form::Show() {
  Load();
  if (!loaded_) return;  // the Load handler may have unloaded it again
  shown_ = true;
  window_->Show();
}

void Form::Unload() {
  if (!loaded_ || unloading_) return;
  unloading_ = true;
  bool cancel = false;
  OnUnload(cancel);  // nothing here honours cancel: no handler ever sets it
  Discard();
  unloading_ = false;
  if (Loaded().empty()) CurrentPlatform().LastFormUnloaded();
}

void Form::Discard() {
  window_.reset();
  elements_.clear();
  icon_.reset();
  // The next load starts from the stored layout again, caption and geometry included.
  caption_ = spec_.caption;
  bounds_ = spec_.bounds;
  loaded_ = false;
  shown_ = false;
  auto& loaded = Loaded();
  loaded.erase(std::remove(loaded.begin(), loaded.end(), this), loaded.end());
}

bool Form::EmbedIn(std::int32_t pane) {
  if (!window_) return false;
  const bool paneThere = CurrentPlatform().Host().EmbedInPane(*this, *window_, pane);
  return paneThere && loaded_;
}

void Form::CloseApplication() {
  if (window_) window_->CloseApplication();
}

void Form::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  WindowChanged();
}

void Form::SetLeft(float v) {
  bounds_.left = v;
  WindowChanged();
}
void Form::SetTop(float v) {
  bounds_.top = v;
  WindowChanged();
}
void Form::SetWidth(float v) {
  bounds_.width = v;
  WindowChanged();
}
void Form::SetHeight(float v) {
  bounds_.height = v;
  WindowChanged();
}

void Form::WindowChanged() {
  if (window_) window_->FormChanged();
}

Element* Form::Find(const std::string& name) {
  for (auto& e : elements_) {
    if (e->Name() == name) return e.get();
  }
  return nullptr;
}

void Form::RaiseClick() {
  if (!loaded_) return;
  EventScope scope(*this);
  OnClick();
}
void Form::RaiseKeyDown(const KeyEvent& e) {
  if (!loaded_) return;
  EventScope scope(*this);
  OnKeyDown(e);
}
void Form::RaiseMouseMove(const MouseEvent& e) {
  if (!loaded_) return;
  EventScope scope(*this);
  OnMouseMove(e);
}
void Form::RaiseTimer(int elementIndex) {
  if (!loaded_ || elementIndex < 0 || static_cast<std::size_t>(elementIndex) >= elements_.size()) return;
  EventScope scope(*this);
  OnTimer(*elements_[static_cast<std::size_t>(elementIndex)]);
}
void Form::RaiseElementClick(int elementIndex) {
  if (!loaded_ || elementIndex < 0 || static_cast<std::size_t>(elementIndex) >= elements_.size()) return;
  EventScope scope(*this);
  OnElementClick(*elements_[static_cast<std::size_t>(elementIndex)]);
}

void Form::RaiseResize(const ResizeEvent& e) {
  if (!loaded_) return;
  EventScope scope(*this);
  OnResize(e);
}

std::vector<Form::TimerSlot> Form::Timers() const {
  std::vector<TimerSlot> timers;
  for (const auto& e : elements_) {
    if (e->Kind() == ElementKind::Timer && e->Spec().interval > 0) timers.push_back({e->Index(), e->Spec().interval});
  }
  return timers;
}

void Form::ElementChanged(Element& e, const RectF& before, bool wasShowing) {
  if (!window_) return;
  window_->ElementChanged(e, before, wasShowing);
  if (eventDepth_ == 0) window_->ChangesDone();  // a change made outside any event
}

}  // namespace toddle::model
