#pragma once
// The new-folder form of the Dropbox picker: a name field with a create and a cancel button, laid out in
// code on the background picture. Create asks the opening level's client to make the folder below that
// level; its answer goes to the level, the client's delegate. Presented modally by the picker level,
// which owns the client; main thread only.

#include <memory>
#include <string>

#include "platform/services/DropboxRestClient.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

namespace folivan {

class DropboxCreateFolderViewController : public platform::ViewController {
public:
    static std::shared_ptr<DropboxCreateFolderViewController> init() {
        return std::make_shared<DropboxCreateFolderViewController>();
    }

    void setClient(std::weak_ptr<platform::DropboxRestClient> client) { m_client = std::move(client); }
    const std::string& currentPath() const { return m_currentPath; }
    void setCurrentPath(std::string path) { m_currentPath = std::move(path); }
    platform::TextField* nameInputField() const { return m_nameInputField.get(); }
    platform::Button* createButton() const { return m_createButton.get(); }
    platform::Button* cancelButton() const { return m_cancelButton.get(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) override { return true; }

    void createNewFolder();
    void cancel();

private:
    std::weak_ptr<platform::DropboxRestClient> m_client;
    std::string m_currentPath{ "/" };
    std::shared_ptr<platform::ImageView> m_background;
    std::shared_ptr<platform::TextField> m_nameInputField;
    std::shared_ptr<platform::Button> m_createButton;
    std::shared_ptr<platform::Button> m_cancelButton;
};

}  // namespace folivan
