/*
 * Builds the common screen of the destination pickers and stores the folder that the user settles
 * on. The opener sets the mode first; viewDidLoad() then creates the label, spinner and button,
 * which showLoading() and showListed() use without a null test, so both need a loaded view. A
 * subclass brackets each listing with those two calls, and its button action ends in
 * chooseDestination().
 */
#include "export/webdav/FolderPickerView.h"

#include "core/Device.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/DisclosureArrowView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "storage/Document.h"
#include "storage/DocumentStore.h"
#include "storage/PresetBase.h"
#include "storage/PresetManager.h"
#include "storage/UploadTarget.h"
#include "ui/forms/BackgroundImage.h"

namespace folivan {

using platform::Rect;
using platform::View;

// Only the named value is written and the other keeps what it held. chooseDestination() looks at
// the document first, so a document UUID wins if both are set.
void FolderPickerView::setMode(const PickerRequest& request) {
    if (request.mode == PickerRequest::Mode::Document) {
        m_documentUUID = request.documentUUID;
    } else {
        m_presetUUID = request.presetUUID;
    }
}

void FolderPickerView::viewDidLoad() {
    TableViewController::viewDidLoad();
    auto table = tableView();
    table->setSeparatorStyle(platform::TableView::SeparatorStyle::SingleLineEtched);
    table->setSeparatorColor(platform::Color::lightGray());
    updateBackground();
    if (auto navigation = navigationController()) {
        navigation->navigationBar().setBarStyle(platform::BarStyle::Black);
        navigation->toolbar().setBarStyle(platform::BarStyle::Black);
    }

    const double width = view()->bounds().width();
    m_loadingSpinner =
        std::make_shared<platform::ActivityIndicatorView>(platform::ActivityIndicatorView::Style::White);
    m_loadingSpinner->setAutoresizingMask(View::FlexibleNone);
    // On an iPad the spinner's centre lies at 35% of the width: 768 points give x = 268.8 - 50 =
    // 218.8. Elsewhere it spans 110 to 210, the middle of a 320-point screen.
    m_loadingSpinner->setFrame(Device::isIPad() ? Rect(0.35 * width - 50, 60, 100, 100)
                                                : Rect(110, 70, 100, 100));
    m_loadingSpinner->startAnimating();
    view()->addSubview(m_loadingSpinner);

    m_loadingLabel = std::make_shared<platform::Label>();
    // Centred, 290 wide: a width of 320 gives x = 15 and a right edge at 305. The vertical centre
    // is at 140, and the flexible margins keep the label centred when the width changes.
    m_loadingLabel->setFrame(Rect(width / 2 - 145, 140 - 50, 290, 100));
    m_loadingLabel->setTextColor(platform::Color::white());
    m_loadingLabel->setBackgroundColor(platform::Color::clear());
    m_loadingLabel->setTextAlignment(platform::TextAlignment::Center);
    m_loadingLabel->setAdjustsFontSizeToFitWidth(true);
    m_loadingLabel->setAutoresizingMask(View::FlexibleLeftMargin | View::FlexibleRightMargin);
    m_loadingLabel->setText(loadingText());
    view()->addSubview(m_loadingLabel);

    // The action holds a plain this: a shared pointer would make a cycle of picker, button and
    // action that never frees. The button must therefore not fire after the picker is gone.
    m_selectUploadFolderButton = std::make_shared<platform::BarButtonItem>(
        platform::localized("Use folder for target"), platform::BarButtonItem::Style::Bordered,
        [this](platform::BarButtonItem&) { actionSetFolderForPreset(); });
    // Stays off until showListed() knows that the level can be chosen.
    m_selectUploadFolderButton->setEnabled(false);
    auto space = [] {
        return std::make_shared<platform::BarButtonItem>(platform::BarButtonItem::SystemItem::FlexibleSpace,
                                                         nullptr);
    };
    // A flexible space on both sides centres the button; a single one before it pushes it to the
    // right edge.
    if (Device::isIPad()) {
        setToolbarItems({ space(), m_selectUploadFolderButton, space() }, false);
    } else {
        setToolbarItems({ space(), m_selectUploadFolderButton }, false);
    }
    if (auto navigation = navigationController()) navigation->setToolbarHidden(false, true);
}

void FolderPickerView::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    TableViewController::didRotateFromInterfaceOrientation(from);
    updateBackground();
}

void FolderPickerView::updateBackground() {
    // The picture depends on the orientation, so each rotation puts a new view in place of the old
    // one.
    tableView()->setBackgroundView(
        std::make_shared<platform::ImageView>(kes_background_image_for_orientation(interfaceOrientation())));
}

void FolderPickerView::showLoading() {
    // Label and spinner may have been taken out by an earlier showListed(), so each goes back in
    // if it has no superview.
    if (!m_loadingLabel->superview()) view()->addSubview(m_loadingLabel);
    m_loadingLabel->setText(loadingText());
    if (!m_loadingSpinner->superview()) view()->addSubview(m_loadingSpinner);
    m_loadingSpinner->startAnimating();
    m_selectUploadFolderButton->setEnabled(false);
}

void FolderPickerView::showListed(bool hasRows, const std::string& emptyText, bool canChoose) {
    // With rows the button is enabled whatever canChoose says; canChoose counts only for an empty
    // list, for example to tell an empty folder from a failed listing.
    if (hasRows) {
        m_loadingLabel->removeFromSuperview();
        m_selectUploadFolderButton->setEnabled(true);
    } else {
        // A level listed again after it had rows shows the label once more.
        if (!m_loadingLabel->superview()) view()->addSubview(m_loadingLabel);
        m_loadingLabel->setText(emptyText);
        m_selectUploadFolderButton->setEnabled(canChoose);
    }
    m_loadingSpinner->stopAnimating();
    m_loadingSpinner->removeFromSuperview();
}

std::shared_ptr<ModTableCell> FolderPickerView::folderCell(platform::TableView& table,
                                                           const std::string& reuseIdentifier,
                                                           const std::string& text) {
    // The cast gives null both when there is nothing to reuse and when the cell is of another
    // class; either way a new cell is made. The arrow is set only then, since a reused cell still
    // has it.
    auto cell = std::dynamic_pointer_cast<ModTableCell>(table.dequeueReusableCell(reuseIdentifier));
    if (!cell) {
        cell = std::make_shared<ModTableCell>(platform::TableViewCell::Style::Default, reuseIdentifier);
        cell->setAccessoryView(platform::DisclosureArrowView::make(platform::Color::white()));
    }
    cell->textLabel()->setText(text);
    return cell;
}

void FolderPickerView::chooseDestination(std::vector<std::string> paths, int uploadType,
                                         const std::string& documentModeName,
                                         const std::string& categoryModeName) {
    // A document UUID that no longer resolves does not fall through to the category. Just one
    // branch runs, so each may move paths.
    if (!m_documentUUID.empty()) {
        if (auto document = DocumentStore::documentForUUIDInAnyStore(m_documentUUID)) {
            document->uploadTo(UploadTarget::initWithName(documentModeName, std::move(paths), uploadType));
            document->commit();
        }
    } else if (!m_presetUUID.empty()) {
        if (auto category = PresetManager::instance().presetForCategoryUUID(m_presetUUID)) {
            category->setAutomaticTarget(
                UploadTarget::initWithName(categoryModeName, std::move(paths), uploadType));
        }
    }
    // Runs in every case, also when nothing was written.
    if (auto navigation = navigationController()) navigation->popToRootViewController(true);
}

}  // namespace folivan
