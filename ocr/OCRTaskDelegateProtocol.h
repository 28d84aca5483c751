#pragma once
// What an OCR task asks while it recognises a page, on the recognising thread: progress from 0 to 1 of
// the current page, answered true to go on and false to stop the engine.

namespace folivan {

class OCRTask;

class OCRTaskDelegateProtocol {
public:
    virtual ~OCRTaskDelegateProtocol() = default;
    virtual bool OCRprocessingProgress(OCRTask& task, float progress) = 0;
};

}  // namespace folivan
