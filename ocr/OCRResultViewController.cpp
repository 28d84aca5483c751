/*
 * Builds the text screen from a layout registered under its name and wires its two buttons.
 * loadView loads the layout, which hands its text view back through the owner, and viewDidLoad
 * then copies the text into it once; setOcrText only stores the string, so it has to come before
 * the view loads. The export menu comes from a maker shared by all instances and guarded by a
 * mutex.
 */
#include "ocr/OCRResultViewController.h"

#include <mutex>

#include "platform/foundation/Bundle.h"
#include "platform/ui/InterfaceLayout.h"
#include "platform/ui/NavigationController.h"

namespace folivan {

using namespace platform;

namespace {

std::mutex makerMutex;
OCRResultViewController::ExportMenuMaker exportMenuMaker;

std::vector<std::shared_ptr<View>> resultLayout(const std::any& owner) {
    auto view = std::make_shared<View>(Rect(0, 0, 320, 460));
    view->setBackgroundColor(Color::white());
    auto text = std::make_shared<TextView>(view->bounds().insetBy(8, 4));
    text->setAutoresizingMask(View::FlexibleWidth | View::FlexibleHeight);
    text->setUserInteractionEnabled(true);
    text->setAccessibilityLabel("OCR text");
    view->addSubview(text);
    // The pointer form of any_cast gives null for another type instead of throwing. The type must
    // match exactly, so the owner has to be passed as OCRResultViewController*.
    if (auto* screen = std::any_cast<OCRResultViewController*>(&owner)) (*screen)->setTextView(text);
    return { view };
}

void registerLayout() {
    static std::once_flag once;
    // loadView comes here each time, but the layout is registered only once per process.
    std::call_once(once, [] { InterfaceLayout::registerLayout("OCRResultViewController", resultLayout); });
}

}  // namespace

void OCRResultViewController::setExportMenuMaker(ExportMenuMaker maker) {
    std::lock_guard guard(makerMutex);
    exportMenuMaker = std::move(maker);
}

void OCRResultViewController::loadView() {
    registerLayout();
    auto views = InterfaceLayout::load("OCRResultViewController", this);
    setView(views.front());
}

void OCRResultViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(BarStyle::Black);
        navigation->toolbar().setBarStyle(BarStyle::Black);
    }
    if (m_textView) m_textView->setText(m_ocrText);
    setTitle(localized("OCR Text"));
    // The screen owns the buttons and the buttons own their blocks, so a strong pointer in a block
    // would keep the screen alive for good.
    std::weak_ptr<OCRResultViewController> weak =
        std::static_pointer_cast<OCRResultViewController>(shared_from_this());
    navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(
        localized("Close"), BarButtonItem::Style::Bordered, [weak](BarButtonItem& button) {
            if (auto self = weak.lock()) self->actionDismissModal(button);
        }));
    m_openInButton =
        std::make_shared<BarButtonItem>(BarButtonItem::SystemItem::Action, [weak](BarButtonItem& button) {
            if (auto self = weak.lock()) self->openInTouched(button);
        });
    navigationItem().setRightBarButtonItem(m_openInButton);
}

void OCRResultViewController::viewDidUnload() {
    // The text itself stays in m_ocrText, from which viewDidLoad fills the next text view.
    m_textView.reset();
    ViewController::viewDidUnload();
}

void OCRResultViewController::actionDismissModal(BarButtonItem&) {
    // The screen is presented inside its navigation controller: that is what goes.
    ViewController* presented = this;
    // Climbs until a controller was itself presented or has no parent.
    while (presented->parentViewController() && !presented->presentingViewController())
        presented = presented->parentViewController();
    presented->dismissViewController(true);
}

void OCRResultViewController::openInTouched(BarButtonItem& button) {
    ExportMenuMaker maker;
    {
        std::lock_guard guard(makerMutex);
        // Copied so that the maker runs without the lock: it may then set another maker without
        // deadlock, and a replacement cannot destroy it during the call.
        maker = exportMenuMaker;
    }
    auto menu = maker ? maker(m_ocrText, m_documentUUID, button.shared_from_this()) : nullptr;
    if (!menu) return;
    auto navigation = std::make_shared<NavigationController>(menu);
    navigation->navigationBar().setBarStyle(BarStyle::Black);
    navigation->toolbar().setBarStyle(BarStyle::Black);
    navigation->setModalPresentationStyle(ModalPresentationStyle::FormSheet);
    presentViewController(navigation, true);
}

}  // namespace folivan
