#pragma once
// Opening a screen from a row: a new screen of a screen class (grouped when it is a table screen) and
// the push, animated, onto the row's screen's navigation controller. Main thread only.

#include <memory>

#include "platform/ui/ViewControllerClass.h"

namespace folivan {

class TableRow;

std::shared_ptr<platform::ViewController> makeScreen(const platform::ViewControllerClass& screenClass);
// Nothing happens when the row's screen has no navigation controller.
void pushScreen(const TableRow& row, const std::shared_ptr<platform::ViewController>& screen);

}  // namespace folivan
