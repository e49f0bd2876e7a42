/*
 * Builds the control panel window from the control table and ties each widget to its model
 * control. The constructor sizes, colours and sets the font of the window, then walks the rows in
 * order. For each row, build makes the widget inside the window or inside the row's named
 * container, and the row's geometry, font, colours and face are applied before the widget is
 * recorded under its name. Since containers are found through control, which searches only the
 * widgets made so far, a container's row has to come before the rows inside it. The tab order is
 * chained last, and closing the window emits closing.
 */
#include "gui/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <string>

#include "core/control_panel.h"
#include "gui/binders.h"

// The pictures are compiled into the platform library; a static library's
// resources are registered by hand.
static void register_pictures() {
  // A function-local static is initialised once, so the resources are registered on the first call
  // however often program_icon runs.
  static const bool registered = [] {
    Q_INIT_RESOURCE(tarvel);
    return true;
  }();
  (void)registered;
}

namespace tarvel {
namespace {

QColor to_qcolor(Rgb rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }

// Text always sits at the top; Left, and any value not listed, falls through to left and top.
Qt::Alignment to_qt(TextAlignment alignment) {
  switch (alignment) {
    case TextAlignment::Right:
      return Qt::AlignRight | Qt::AlignTop;
    case TextAlignment::Centre:
      return Qt::AlignHCenter | Qt::AlignTop;
    case TextAlignment::Left:
      break;
  }
  return Qt::AlignLeft | Qt::AlignTop;
}

// Push buttons drawn with a flat face in their own colour.
QString face_style(Rgb face) {
  const QColor colour = to_qcolor(face);
  // %1 is the face colour and %2 the same colour at 80% brightness (darker(125) divides by 1.25).
  // Pressing swaps the thick border from bottom-right to top-left, so the button looks sunk.
  return QStringLiteral(
             "QPushButton { background-color: %1; color: black; border: 1px solid rgb(64, 64, 64);"
             " border-right-width: 2px; border-bottom-width: 2px; }"
             "QPushButton:pressed { background-color: %2; border-width: 2px 1px 1px 2px; }"
             "QPushButton:focus { border-color: black; }")
      .arg(colour.name(), colour.darker(125).name());
}

}  // namespace

QIcon program_icon() {
  register_pictures();
  QIcon icon;
  icon.addFile(QStringLiteral(":/tarvel/tarvel-32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/tarvel/tarvel-16.png"), QSize(16, 16));
  return icon;
}

// Rounds to the nearest pixel, halves away from zero: at 15 twips a pixel, 1200 gives 80, 1207
// (80.47) gives 80, and 1208 (80.53) gives 81.
int twips_to_pixels(int twips) {
  return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixelAt96Dpi));
}

QFont panel_font(double points) {
  QFont font;
  // The window's own face first; where the system lacks it, a sans face of
  // similar width, then any sans face.
  font.setFamilies({to_widget(window_layout().font_family), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  font.setWeight(static_cast<QFont::Weight>(window_layout().font_weight));
  return font;
}

MainWindow::MainWindow(Controls& controls, QWidget* parent)
    : QWidget(parent,
              // A tool window has no task-bar button; the title bar keeps only
              // the close button.
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                  Qt::MSWindowsFixedSizeDialogHint) {
  const WindowLayout& window = window_layout();
  setObjectName(QStringLiteral("Tarvel"));
  // A tool window does not end the program when closed unless told to.
  setAttribute(Qt::WA_QuitOnClose, true);
  setWindowTitle(to_widget(window.caption));
  setWindowIcon(program_icon());
  setFixedSize(twips_to_pixels(window.client_width), twips_to_pixels(window.client_height));
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, to_qcolor(window.background));
  setPalette(palette);
  setAutoFillBackground(true);
  setFont(panel_font(window.font_points));

  for (const ControlRow& row : control_table()) {
    QWidget* container = this;
    // A row without a container goes straight into the window.
    if (!row.container.empty()) container = control(row.container);
    QWidget* widget = build(row, container, controls);
    widget->setObjectName(to_widget(row.name));
    widget->setGeometry(twips_to_pixels(row.left), twips_to_pixels(row.top), twips_to_pixels(row.width),
                        twips_to_pixels(row.height));
    if (!row.tooltip.empty()) widget->setToolTip(to_widget(row.tooltip));
    // Only rows whose size differs from the window's get a font of their own; the others inherit
    // the window's.
    if (row.font_points != window.font_points) widget->setFont(panel_font(row.font_points));
    if (row.background || row.foreground) {
      QPalette colours = widget->palette();
      // Window, Base and Button are all set so that labels, text boxes and buttons each take the
      // colour; a child paints its Window colour only with auto-fill on.
      if (row.background) {
        for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
          colours.setColor(role, to_qcolor(*row.background));
        widget->setAutoFillBackground(true);
      }
      if (row.foreground) {
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
          colours.setColor(role, to_qcolor(*row.foreground));
      }
      widget->setPalette(colours);
    }
    // A style sheet overrides the palette, so for a push button the face decides the colours.
    if (row.face) widget->setStyleSheet(face_style(*row.face));
    widget->setVisible(row.visible);
    // If a name repeats, emplace keeps the first widget and drops the later one from the lookup.
    widgets_.emplace(std::string(row.name), widget);
  }

  // The focus order: each control that takes the focus, in tab order, and
  // from the last back to the first.
  const auto order = focus_order();
  // Each control is paired with the next; the test i + 1 < size keeps an empty order from wrapping
  // the unsigned index.
  for (std::size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(control(order[i]), control(order[i + 1]));
}

QWidget* MainWindow::build(const ControlRow& row, QWidget* container, Controls& controls) {
  const QString caption = to_widget(row.caption);
  switch (row.kind) {
    case ControlKind::Label: {
      auto* label = new QLabel(caption, container);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(to_qt(row.alignment));
      if (row.border) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
      }
      // A label bound to a model is centred whatever alignment its row gives; a label without a
      // model keeps the row's alignment.
      if (Label* model = find_control_as<Label>(controls, row.name)) {
        label->setAlignment(Qt::AlignCenter);
        bind_label(*label, *model);
      }
      return label;
    }
    case ControlKind::Image: {
      auto* image = new QLabel(container);
      image->setPixmap(QPixmap(QStringLiteral(":/tarvel/image1.bmp")));
      image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      image->setScaledContents(false);
      return image;
    }
    case ControlKind::PictureBox: {
      auto* picture = new QLabel(container);
      picture->setPixmap(QPixmap(QStringLiteral(":/tarvel/tarvel-32.png")));
      return picture;
    }
    case ControlKind::PushButton: {
      auto* button = new QPushButton(caption, container);
      button->setAutoDefault(false);
      if (const auto* model = find_control_as<CommandButton>(controls, row.name)) bind_button(*button, *model);
      return button;
    }
    case ControlKind::Frame:
      return new QGroupBox(caption, container);
    case ControlKind::DropDownList: {
      auto* list = new QComboBox(container);
      list->setMaxVisibleItems(8);
      if (auto* model = find_control_as<DropDownList>(controls, row.name)) bind_list(*list, *model);
      return list;
    }
    case ControlKind::EditableList: {
      auto* list = new QComboBox(container);
      list->setMaxVisibleItems(8);
      // Its text "Combo1" comes with the lists.
      if (auto* model = find_control_as<EditableList>(controls, row.name)) bind_editable_list(*list, *model);
      return list;
    }
    case ControlKind::TextBox: {
      auto* box = new QLineEdit(container);
      if (auto* model = find_control_as<TextBox>(controls, row.name)) bind_text_box(*box, *model);
      return box;
    }
    case ControlKind::CheckBox: {
      auto* box = new QCheckBox(caption, container);
      // The caption at the left, the box at the right.
      box->setLayoutDirection(Qt::RightToLeft);
      if (auto* model = find_control_as<CheckBox>(controls, row.name)) bind_check_box(*box, *model);
      return box;
    }
  }
  // Reached only for a kind outside the listed cases, so the caller always gets a widget.
  return new QWidget(container);
}

// The transparent comparator std::less<> lets find take a string_view without building a
// std::string.
QWidget* MainWindow::control(std::string_view name) const {
  const auto it = widgets_.find(name);
  return it == widgets_.end() ? nullptr : it->second;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Slots connected in the same thread run before the close is accepted, while the window is still
  // open.
  emit closing();
  event->accept();
}

}  // namespace tarvel
