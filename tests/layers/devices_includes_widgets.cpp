// Must not compile: the devices serve the headless program too, which has no widgets.
#include <QWidget>
