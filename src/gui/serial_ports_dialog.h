#pragma once
// "Serial ports": the serial devices of this computer, as "tarvel
// --list-ports" lists them, in a small window of its own; a device chosen in
// the list is given to a ComN ("Use as" and "Use"): Tarvel stores it in
// [Ports] by its lasting name, selects that ComN under "Serial Port:" and
// opens it. The main window's own controls stay as they are.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "os/serial_ports.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace tarvel {

class SerialPortsDialog : public QDialog {
  Q_OBJECT
 public:
  // The devices as they are now.
  using Lister = std::function<std::vector<ListedPort>()>;
  // Gives the device to ComN and opens it; returns what went wrong, or "".
  using Giver = std::function<std::string(int number, const ListedPort& port)>;

  // The columns of the list.
  enum Column { device, description, maker, serial_number, com, access, lock, columns };

  SerialPortsDialog(Lister lister, Giver giver, QWidget* parent = nullptr);

  // Lists the devices again; `current_com` is preselected under "Use as"
  // when the chosen device has no ComN.
  void refresh(int current_com = 0);

  QTableWidget& table() { return *table_; }
  QComboBox& use_as() { return *use_as_; }
  QPushButton& use_button() { return *use_; }
  // What the last "Use" said.
  QString outcome() const;
  const std::vector<ListedPort>& ports() const { return ports_; }

 private:
  void row_chosen();
  void use();

  Lister lister_;
  Giver giver_;
  std::vector<ListedPort> ports_;
  QTableWidget* table_;
  QComboBox* use_as_;
  QPushButton* use_;
  QLabel* outcome_;
};

}  // namespace tarvel
