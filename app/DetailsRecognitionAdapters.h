#pragma once
// Gives the details screen the recognition folder's languages, OCR task, language picker and result
// screen. Main thread, at launch.

namespace folivan {

void installDetailsRecognition();

}  // namespace folivan
