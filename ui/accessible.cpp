#include "ui/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>
#include <array>

#include "ui/image_view.h"
#include "ui/main.h"

namespace ui {

namespace {

// The controls of a form in tab order, the picture where it stands between the rows.
std::array<QWidget*, 5> ControlsInOrder(const TForm1& form) {
  return {form.Button1, form.Button2, form.Image, form.BitBtn1, form.BitBtn2};
}

// The window itself: a window, not a scroll area, whose one child is its controls (the
// scroll area's viewport and scroll bars are left out: they say nothing).
class TWindowAccessible : public QAccessibleWidget {
 public:
  explicit TWindowAccessible(TForm1* form) : QAccessibleWidget(form, QAccessible::Window) {}

  int childCount() const override { return Controls() ? 1 : 0; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(Controls()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() && child->object() == Controls() ? 0 : -1;
  }

 private:
  QWidget* Controls() const { return static_cast<TForm1*>(widget())->widget(); }
};

// The controls' panel: its children in tab order, its parent the window.
class TControlsAccessible : public QAccessibleWidget {
 public:
  TControlsAccessible(QWidget* controls, TForm1* form)
      : QAccessibleWidget(controls, QAccessible::Pane), form_(form) {}

  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(form_);
  }
  int childCount() const override { return int(ControlsInOrder(*form_).size()); }
  QAccessibleInterface* child(int index) const override {
    const auto controls = ControlsInOrder(*form_);
    if (index < 0 || index >= int(controls.size())) return nullptr;
    return QAccessible::queryAccessibleInterface(controls[std::size_t(index)]);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto controls = ControlsInOrder(*form_);
    for (std::size_t i = 0; i < controls.size(); ++i)
      if (child && child->object() == controls[i]) return int(i);
    return -1;
  }

 private:
  TForm1* form_;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (className == QLatin1String("ui::TForm1"))
    return new TWindowAccessible(static_cast<TForm1*>(object));
  if (className == QLatin1String("ui::TImage"))
    return new QAccessibleWidget(static_cast<TImage*>(object), QAccessible::Graphic);
  if (className == QLatin1String("QWidget") && object->parent()) {
    // The controls' panel is the widget that a form's scroll area shows.
    if (auto* form = qobject_cast<TForm1*>(object->parent()->parent());
        form && form->widget() == object)
      return new TControlsAccessible(static_cast<QWidget*>(object), form);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace ui
