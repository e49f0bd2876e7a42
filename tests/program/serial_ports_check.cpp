// "Serial ports…" of the real program, chosen in the tray icon's menu: the
// dialog lists a USB adapter (a pseudo-terminal here) by its lasting name
// under a device root of the test's own; "Use" gives it to Com4, which
// stores it in [Ports], selects Com4 under "Serial Port:" and opens it; the
// next start opens it again.
//
// The program holds the real system clock: this check runs only through
// scripts/without_sys_time.sh, and its settings leave clock updates off.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "devices/file_contents.h"
#include "gui/main_window.h"
#include "gui/qt_tray.h"
#include "gui/serial_ports_dialog.h"
#include "program/program.h"
#include "program/program_parts.h"
#include "support/link_fixture.h"
#include "support/pty_pair.h"
#include "support/temp_dir.h"

namespace tarvel::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(SerialPortsDialogOfTheProgram, AChosenDeviceIsStoredByItsLastingNameSelectedAndOpened) {
  TempDir folder;
  PtyPair com1;
  PtyPair adapter;
  fs::create_directories(folder.file("dev/serial/by-id"));
  const std::string lasting = folder.file("dev/serial/by-id/usb-Test_Adapter_X1-if00-port0");
  fs::create_symlink(adapter.slave_path(), lasting);
  const std::string settings = folder.file("Tarvel.ini");
  std::ofstream(settings) << "[Ports]\nCom1=" << com1.slave_path() << "\n[Startup]\nEnabled=0\nQorcomm=1\n";
  // A box would wait for a user: write it down and close it.
  std::vector<std::string> boxes;
  QTimer box_closer;
  QObject::connect(&box_closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      boxes.push_back(box->text().toStdString());
      box->close();
    }
  });
  box_closer.start(100);

  ProgramOptions options;
  options.settings_path = settings;
  options.device_root = folder.file("dev");
  {
    Program program(options);
    program.start();
    SerialPort& port = program.parts().port;
    ASSERT_TRUE(port.is_open()) << "Com1 did not open";

    // Chosen in the tray icon's menu.
    QAction* serial_ports = nullptr;
    for (QAction* action : program.tray().menu().actions())
      if (action->text() == QStringLiteral("Serial ports\u2026")) serial_ports = action;
    ASSERT_NE(serial_ports, nullptr) << "the tray icon's menu has no \"Serial ports…\"";
    serial_ports->trigger();
    SerialPortsDialog& dialog = program.serial_ports();
    ASSERT_TRUE(dialog.isVisible());
    int row = -1;
    for (std::size_t k = 0; k < dialog.ports().size(); ++k)
      if (dialog.ports()[k].device == adapter.slave_path()) row = static_cast<int>(k);
    ASSERT_GE(row, 0) << "the adapter is not listed";
    const QTableWidget& table = dialog.table();
    EXPECT_EQ(table.item(row, SerialPortsDialog::device)->text().toStdString(), lasting + "\n" + adapter.slave_path());
    EXPECT_EQ(table.item(row, SerialPortsDialog::com)->text(), QStringLiteral("none"));
    EXPECT_EQ(table.item(row, SerialPortsDialog::access)->text(), QStringLiteral("you may open it"));

    dialog.table().selectRow(row);
    dialog.use_as().setCurrentIndex(3);
    dialog.use_button().click();

    EXPECT_NE(contents_of(settings).find("\nCom4=" + lasting + "\n"), std::string::npos) << contents_of(settings);
    EXPECT_NE(contents_of(settings).find("\nQorcomm=4\n"), std::string::npos) << contents_of(settings);
    EXPECT_EQ(program.parts().panel.controls.CommSel.list_index(), 3);
    EXPECT_EQ(qobject_cast<QComboBox*>(program.window().control("CommSel"))->currentText(), QStringLiteral("Com4"));
    EXPECT_TRUE(port.is_open());
    EXPECT_EQ(port.describe(), "Com4 (" + lasting + ")");
    EXPECT_TRUE(adapter.slave_in_use());
    EXPECT_FALSE(com1.slave_in_use());
    EXPECT_EQ(dialog.outcome().toStdString(), "Com4 is now " + lasting + ".");
    // The list shows it at once.
    EXPECT_EQ(table.item(table.currentRow(), SerialPortsDialog::com)->text(), QStringLiteral("Com4"));
    program.stop();
  }
  // The next start reads it back and opens it.
  Program again(options);
  again.start();
  EXPECT_TRUE(again.parts().port.is_open());
  EXPECT_EQ(again.parts().port.describe(), "Com4 (" + lasting + ")");
  EXPECT_TRUE(adapter.slave_in_use());
  again.stop();
  EXPECT_EQ(boxes, std::vector<std::string>{});
}

}  // namespace
}  // namespace tarvel::testing
