#pragma once
// The control panel window, built from the control table at 15 twips a pixel
// and tied to the model's controls by the binders. It holds no handler logic:
// the push buttons call what they are given, and every other control acts
// through its model control.
#include <QIcon>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "panel/control_table.h"

class QPushButton;

namespace tarvel {

struct Controls;

// 15 twips make one pixel of the window's layout.
int twips_to_pixels(int twips);

// The program's icon, 32x32 and 16x16: the window's, Picture1's and the tray's.
QIcon program_icon();

// The face the controls are drawn in: the nearest the system has to the
// window's own font, bold, at the given size.
QFont panel_font(double points);

class MainWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MainWindow(Controls& controls, QWidget* parent = nullptr);

  // The widget built for the control of that name ("RlyMin(2)"), or nullptr.
  QWidget* control(std::string_view name) const;

 signals:
  // The user closed the window.
  void closing();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* build(const ControlRow& row, QWidget* container, Controls& controls);

  std::map<std::string, QWidget*, std::less<>> widgets_;
};

}  // namespace tarvel
