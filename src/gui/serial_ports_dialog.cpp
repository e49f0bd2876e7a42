/*
 * Lists the computer's serial devices from the lister in a table and gives the chosen one to a
 * ComN through the giver. refresh replaces ports_ and rebuilds the table together, so table row k
 * always shows ports_[k]; row_chosen and use rely on this when they index ports_ by the current
 * row. Choosing a row moves "Use as" to a ComN the device already has. use calls the giver, shows
 * its result and lists again, keeping the same device selected.
 */
#include "gui/serial_ports_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "gui/qt_alerts.h"

namespace tarvel {
namespace {

QString text_of(const std::string& text) { return message_text(text); }

}  // namespace

SerialPortsDialog::SerialPortsDialog(Lister lister, Giver giver, QWidget* parent)
    : QDialog(parent), lister_(std::move(lister)), giver_(std::move(giver)) {
  setWindowTitle(QStringLiteral("Serial ports"));
  auto* layout = new QVBoxLayout(this);

  table_ = new QTableWidget(0, columns, this);
  table_->setObjectName(QStringLiteral("SerialPortList"));
  table_->setHorizontalHeaderLabels({QStringLiteral("Device"), QStringLiteral("Description"), QStringLiteral("Maker"),
                                     QStringLiteral("Serial number"), QStringLiteral("Tarvel port"),
                                     QStringLiteral("Access"), QStringLiteral("Lock file")});
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  layout->addWidget(table_);

  auto* choice = new QHBoxLayout;
  choice->addWidget(new QLabel(QStringLiteral("Use as:"), this));
  use_as_ = new QComboBox(this);
  use_as_->setObjectName(QStringLiteral("UseAs"));
  // Each item's data is its number, so item index = number - 1; refresh and row_chosen set the
  // index that way.
  for (int number = 1; number <= kPortNumbers; ++number) use_as_->addItem(QStringLiteral("Com%1").arg(number), number);
  choice->addWidget(use_as_);
  use_ = new QPushButton(QStringLiteral("Use"), this);
  use_->setObjectName(QStringLiteral("Use"));
  use_->setToolTip(
      QStringLiteral("Tarvel stores the device for this port by its lasting name, then selects the port and opens it"));
  choice->addWidget(use_);
  choice->addStretch();
  layout->addLayout(choice);

  outcome_ = new QLabel(this);
  outcome_->setObjectName(QStringLiteral("Outcome"));
  outcome_->setWordWrap(true);
  outcome_->setTextFormat(Qt::PlainText);
  layout->addWidget(outcome_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  auto* again = buttons->addButton(QStringLiteral("Refresh"), QDialogButtonBox::ActionRole);
  // Refresh keeps the ComN now shown under "Use as" rather than resetting it.
  connect(again, &QPushButton::clicked, this, [this] { refresh(use_as_->currentData().toInt()); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  connect(table_, &QTableWidget::itemSelectionChanged, this, &SerialPortsDialog::row_chosen);
  connect(use_, &QPushButton::clicked, this, &SerialPortsDialog::use);
  resize(820, 280);
}

void SerialPortsDialog::refresh(int current_com) {
  // The chosen row is remembered by its device name before ports_ is replaced, since the same
  // device may land on another row in the new list.
  const QString chosen = table_->currentRow() >= 0 && table_->currentRow() < static_cast<int>(ports_.size())
                             ? text_of(ports_[static_cast<std::size_t>(table_->currentRow())].device)
                             : QString();
  ports_ = lister_();
  table_->clearContents();
  table_->setRowCount(static_cast<int>(ports_.size()));
  // Falls back to the first row when the remembered device is gone, or to none when the list is
  // empty.
  int row_to_choose = ports_.empty() ? -1 : 0;
  for (std::size_t k = 0; k < ports_.size(); ++k) {
    const ListedPort& port = ports_[k];
    const int row = static_cast<int>(k);
    // With a lasting name the cell has two lines, lasting name then device; otherwise only the
    // device.
    const QString name = text_of(port.lasting_name.empty() ? port.device : port.lasting_name + "\n" + port.device);
    const QString cells[columns] = {
        name,
        text_of(port.description),
        text_of(port.manufacturer),
        text_of(port.serial_number),
        text_of(com_names(port.com_numbers)),
        port.access_problem.empty() ? QStringLiteral("you may open it") : text_of(port.access_problem),
        port.lock.empty() ? QStringLiteral("none") : text_of(port.lock)};
    for (int column = 0; column < columns; ++column) {
      auto* item = new QTableWidgetItem(cells[column]);
      item->setToolTip(cells[column]);
      table_->setItem(row, column, item);
    }
    if (text_of(port.device) == chosen) row_to_choose = row;
  }
  table_->resizeColumnsToContents();
  table_->resizeRowsToContents();
  use_->setEnabled(!ports_.empty());
  // Only the empty case writes here; otherwise the text from the last "Use" stays.
  if (ports_.empty()) {
    outcome_->setText(QStringLiteral("No serial device found. Plug in the adapter, then press Refresh."));
  }
  // Set before selectRow, because selecting fires itemSelectionChanged and so row_chosen, which
  // may move "Use as" to the device's own ComN; current_com thus holds only for a device without
  // one.
  if (current_com >= 1 && current_com <= kPortNumbers) use_as_->setCurrentIndex(current_com - 1);
  if (row_to_choose >= 0) table_->selectRow(row_to_choose);
}

void SerialPortsDialog::row_chosen() {
  const int row = table_->currentRow();
  if (row < 0 || row >= static_cast<int>(ports_.size())) return;
  const ListedPort& port = ports_[static_cast<std::size_t>(row)];
  // A device that a ComN stands for already is offered under that one.
  const int offered = use_as_->currentData().toInt();
  const auto& numbers = port.com_numbers;
  // For example, with com_numbers {3, 5}: offered Com5 stays, offered Com1 becomes Com3.
  if (!numbers.empty() && std::find(numbers.begin(), numbers.end(), offered) == numbers.end())
    use_as_->setCurrentIndex(numbers.front() - 1);
}

void SerialPortsDialog::use() {
  const int row = table_->currentRow();
  if (row < 0 || row >= static_cast<int>(ports_.size())) return;
  const ListedPort port = ports_[static_cast<std::size_t>(row)];
  const int number = use_as_->currentData().toInt();
  const std::string problem = giver_(number, port);
  outcome_->setText(problem.empty() ? QStringLiteral("Com%1 is now %2.").arg(number).arg(text_of(port.name_to_store()))
                                    : text_of(problem));
  // Passing the number just given keeps it under "Use as", and the device stays selected by its
  // name.
  refresh(number);
}

QString SerialPortsDialog::outcome() const { return outcome_->text(); }

}  // namespace tarvel
