#include "platform/qt_settings_store.h"

#include <QSettings>
#include <QString>
#include <cstdlib>

#include "core/failure.h"

namespace tarvel {

std::string default_settings_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home != nullptr ? home : ".") + "/.config";
  }
  return base + "/Tarvel/Tarvel.ini";
}

QtSettingsStore::QtSettingsStore(std::string file_path)
    : file_path_(std::move(file_path)),
      settings_(new QSettings(QString::fromStdString(file_path_), QSettings::IniFormat)) {}

QtSettingsStore::~QtSettingsStore() { delete settings_; }

std::string QtSettingsStore::get_setting(const std::string& key, const std::string& default_value) {
  const QString full = "Startup/" + QString::fromStdString(key);
  if (!settings_->contains(full)) return default_value;
  return settings_->value(full).toString().toStdString();
}

void QtSettingsStore::save_setting(const std::string& key, const std::string& value) {
  settings_->setValue("Startup/" + QString::fromStdString(key), QString::fromStdString(value));
  settings_->sync();
  if (settings_->status() != QSettings::NoError) {
    throw Failure("The settings file " + file_path_ + " could not be written.");
  }
}

std::string QtSettingsStore::device_for_port(int number) const {
  const QString key = "Ports/Com" + QString::number(number);
  if (settings_->contains(key)) return settings_->value(key).toString().toStdString();
  return "/dev/ttyS" + std::to_string(number - 1);
}

}  // namespace tarvel
