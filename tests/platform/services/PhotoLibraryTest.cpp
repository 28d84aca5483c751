/*
 * Checks how the photo library chooses its folder, which files it lists and decodes, and how the
 * image picker shows them and passes a choice to its delegate. The folder depends on the
 * configuration and on environment variables, so the base fixture points those variables into the
 * sandbox and restores them afterwards. The picker fixture builds on it with a window, injected
 * touches, captured console output and a folder holding one readable and one broken photo. Its
 * taps run the loop until animations have ended, so that checks see a screen at rest.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/foundation/Clock.h"
#include "platform/foundation/ConsoleCapture.h"
#include "platform/foundation/DeviceProfile.h"
#include "platform/foundation/FileUtilities.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/JpegCodec.h"
#include "platform/graphics/PngCodec.h"
#include "platform/services/ImagePickerController.h"
#include "platform/services/PhotoLibrary.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/PopoverController.h"
#include "platform/ui/TouchInjector.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSandbox.h"

namespace platform {
namespace {

// Sets an environment variable for the test's duration and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value) : m_name(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may no
        // longer be valid after the variable changes.
        if (const char* old = std::getenv(name)) m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        // A variable that did not exist is removed again, not left behind as an empty one, which
        // code reading it could treat differently.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the object. The fixture passes string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

// The picture is wider than it is high, so a quarter turn can be seen in its reported size.
std::shared_ptr<Image> smallPicture(Image::Orientation orientation = Image::Up) {
    Bitmap bitmap = Bitmap::allocate(30, 20, true);
    for (int i = 0; i < 30 * 20; ++i) {
        std::uint8_t* p = bitmap.mutablePixels() + 4 * i;
        p[0] = 200, p[1] = 100, p[2] = 50, p[3] = 255;
    }
    return std::make_shared<Image>(std::move(bitmap), 1, orientation);
}

void writeJpeg(const std::string& path, Image::Orientation orientation = Image::Up) {
    ASSERT_TRUE(writeFileAtomically(path, *JpegCodec::encode(*smallPicture(orientation), 0.9)));
}

class PhotoLibraryTest : public folivan::testing::TestSandbox {
protected:
    // The base class goes first because the paths are built from m_root. Without these two
    // variables a test would read the pictures settings of whoever runs it.
    void SetUp() override {
        TestSandbox::SetUp();
        m_home = std::make_unique<ScopedEnvironment>("HOME", m_root + "/home");
        m_config = std::make_unique<ScopedEnvironment>("XDG_CONFIG_HOME", m_root + "/home/.config");
        std::filesystem::create_directories(m_root + "/home/.config");
    }
    // Undoes SetUp in reverse, so the environment is back in place before the sandbox is torn
    // down.
    void TearDown() override {
        m_config.reset();
        m_home.reset();
        TestSandbox::TearDown();
    }

    // Only names the folder in the configuration. Creating it is left to the caller, which lets a
    // test look at a configured folder that does not exist.
    void configureLibrary(const std::string& folder) {
        ASSERT_TRUE(PropertyList::write(Value(Dictionary{ { "photo_library", folder } }),
                                        Sandbox::configurationPath()));
    }

    std::unique_ptr<ScopedEnvironment> m_home, m_config;
};

TEST_F(PhotoLibraryTest, UserDirsGiveTheFolderOnlyAsAnAbsolutePathOrBelowHome) {
    struct Case {
        const char* text;
        std::optional<std::string> folder;
    };
    // A value is taken only in double quotes and only when it starts with "/" or "$HOME/". With
    // the home "/home/anna", "$HOME/Bilder" gives "/home/anna/Bilder", while "$HOME" alone gives
    // nothing. Blanks around the line and a carriage return at its end are tolerated. Comments,
    // other variables, backquotes, "$(" and escaped quotes yield no folder, so nothing in the file
    // is expanded as a shell would do it.
    const Case cases[] = {
        { "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/home/anna/Bilder" },
        { "# written by "
          "xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_PICTURES_DIR=\"/srv/photos\"\n",
          "/srv/photos" },
        { "  XDG_PICTURES_DIR=\"$HOME/Fotos\"  \r\n", "/home/anna/Fotos" },
        { "#XDG_PICTURES_DIR=\"/srv/photos\"\n", std::nullopt },
        { "XDG_PICTURES_DIR=\"$(rm -rf /)\"\n", std::nullopt },
        { "XDG_PICTURES_DIR=\"`id`/x\"\n", std::nullopt },
        { "XDG_PICTURES_DIR=\"$HOME/$USER\"\n", std::nullopt },
        { "XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt },
        { "XDG_PICTURES_DIR=\"$HOME\"\n", std::nullopt },
        { "XDG_PICTURES_DIR=/srv/photos\n", std::nullopt },
        { "XDG_PICTURES_DIR=\"/a\\\"b\"\n", std::nullopt },
        { "", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PhotoLibrary::picturesDirFromUserDirs(c.text, "/home/anna"), c.folder);
    }
}

TEST_F(PhotoLibraryTest, TheConfigurationWinsThenUserDirsThenHomePictures) {
    const std::string home = m_root + "/home";
    // With neither a configuration nor a user-dirs file, the last choice is returned even though
    // the folder does not exist. Availability is a separate question and is still false.
    EXPECT_EQ(PhotoLibrary::folder(), home + "/Pictures");
    EXPECT_FALSE(PhotoLibrary::isAvailable());
    EXPECT_FALSE(
        ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::PhotoLibrary));
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // folder() reads it in the next line.
    std::ofstream(home + "/.config/user-dirs.dirs") << "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n";
    EXPECT_EQ(PhotoLibrary::folder(), home + "/Bilder");
    // A refused value falls through to Pictures. The earlier "Bilder" must not linger, so the file
    // has to be read afresh.
    std::ofstream(home + "/.config/user-dirs.dirs", std::ios::trunc) << "XDG_PICTURES_DIR=\"$(touch x)\"\n";
    EXPECT_EQ(PhotoLibrary::folder(), home + "/Pictures");
    // The configured folder wins before it exists, and the library becomes available only once the
    // folder has been created.
    configureLibrary(m_root + "/fixture");
    EXPECT_EQ(PhotoLibrary::folder(), m_root + "/fixture");
    std::filesystem::create_directories(m_root + "/fixture");
    EXPECT_TRUE(PhotoLibrary::isAvailable());
    EXPECT_TRUE(
        ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::PhotoLibrary));
    EXPECT_FALSE(ImagePickerController::isSourceTypeAvailable(ImagePickerController::SourceType::Camera));
}

TEST_F(PhotoLibraryTest, PhotosAreTheVisibleJpegAndPngFilesByNameWithTheirOrientation) {
    const std::string folder = m_root + "/fixture";
    // A folder whose name ends in .jpg passes a test of the extension alone, so the listing must
    // also check that the entry is a file.
    std::filesystem::create_directories(folder + "/album.jpg");
    configureLibrary(folder);
    writeJpeg(folder + "/b.JPG", Image::Right);
    writeJpeg(folder + "/c.jpeg");
    writeJpeg(folder + "/.hidden.jpg");
    ASSERT_TRUE(writeFileAtomically(folder + "/a.png", *PngCodec::encode(*smallPicture())));
    ASSERT_TRUE(writeFileAtomically(folder + "/d.Png", *PngCodec::encode(*smallPicture())));
    std::ofstream(folder + "/notes.txt") << "text";
    std::vector<std::string> names;
    for (const auto& photo : PhotoLibrary::photos()) names.push_back(photo.name);
    // The mixed case in "b.JPG" and "d.Png" shows that extensions match in either case. The
    // folder, the hidden file and the text file are left out.
    EXPECT_EQ(names, (std::vector<std::string>{ "a.png", "b.JPG", "c.jpeg", "d.Png" }));
    auto turned = PhotoLibrary::decode(folder + "/b.JPG");
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->imageOrientation(), Image::Right);
    // The stored pixels are 30 by 20. Turned to the right, the picture reports its size as seen,
    // so the width is 20.
    EXPECT_EQ(turned->size().width, 20);
    ASSERT_TRUE(PhotoLibrary::decode(folder + "/a.png"));
    std::ofstream(folder + "/broken.jpg") << "not a jpeg at all";
    std::string error;
    EXPECT_FALSE(PhotoLibrary::decode(folder + "/broken.jpg", &error));
    EXPECT_FALSE(error.empty());
}

// Symbolic links are not the folder's photos, wherever they lead: out of it to a photo elsewhere, to a
// photo in it, or to a folder of photos.
TEST_F(PhotoLibraryTest, SymbolicLinksAreNotListed) {
    const std::string folder = m_root + "/fixture";
    const std::string outside = m_root + "/private";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(outside + "/album");
    configureLibrary(folder);
    writeJpeg(folder + "/own.jpg");
    // This is a readable JPEG, so only the fact that outside.jpg is a link can keep it off the
    // list.
    writeJpeg(outside + "/secret.jpg");
    writeJpeg(outside + "/album/more.jpg");
    std::filesystem::create_symlink(outside + "/secret.jpg", folder + "/outside.jpg");
    std::filesystem::create_symlink(folder + "/own.jpg", folder + "/again.jpg");
    std::filesystem::create_symlink(outside + "/album", folder + "/album.jpg");
    std::vector<std::string> names;
    for (const auto& photo : PhotoLibrary::photos()) names.push_back(photo.name);
    EXPECT_EQ(names, (std::vector<std::string>{ "own.jpg" }));
}

// The picker's delegate, recorded; it takes the cancel when told to.
struct PickRecorder : ImagePickerControllerDelegate {
    void imagePickerController(ImagePickerController&, const ImagePickerMediaInfo& info) override {
        picked.push_back(info);
    }
    // The picker's Cancel depends on this answer: with true the delegate is called and the picker
    // stays, with false the picker closes itself and the delegate hears nothing.
    bool answersImagePickerControllerDidCancel() const override { return takesCancel; }
    void imagePickerControllerDidCancel(ImagePickerController&) override { ++cancels; }
    std::vector<ImagePickerMediaInfo> picked;
    bool takesCancel{ false };
    int cancels{ 0 };
};

class ImagePickerTest : public PhotoLibraryTest {
protected:
    void SetUp() override {
        PhotoLibraryTest::SetUp();
        // The virtual clock is set before the window and the picker exist, so their animations run
        // on it from the start.
        Clock::useVirtualTime();
        ConsoleCapture::start();
        const std::string folder = m_root + "/fixture";
        std::filesystem::create_directories(folder);
        configureLibrary(folder);
        writeJpeg(folder + "/page one.jpg", Image::Right);
        // The name ends in .jpg, so the picker lists this file, and the fault shows only when it
        // is decoded.
        std::ofstream(folder + "/page two.jpg") << "broken";
        m_window = std::make_shared<Window>(Rect(0, 0, 320, 568));
        m_window->makeKeyAndVisible();
        m_root_screen = std::make_shared<ViewController>();
        m_navigation = std::make_shared<NavigationController>(m_root_screen);
        m_window->setRootViewController(m_navigation);
        m_finger = std::make_unique<TouchInjector>(*m_window);
        m_picker = std::make_shared<ImagePickerController>();
        m_picker->setImagePickerDelegate(m_recorder);
        settle();
    }
    // The screens leave the window while it still exists and the loop can finish their work. The
    // injector was built on a reference to the window, so it is released before it.
    void TearDown() override {
        m_window->setRootViewController(nullptr);
        settle();
        m_picker.reset();
        m_finger.reset();
        m_window.reset();
        PhotoLibraryTest::TearDown();
    }
    // Waits for running animations, giving up after 10 seconds, then runs the loop a little longer
    // for work that their end has queued.
    static void settle() {
        RunLoop::main().runUntil([] { return Animation::runningCount() == 0; }, 10);
        RunLoop::main().runFor(0.05);
    }
    // Taps the middle of the view with that text. The middle is converted with a null target,
    // which gives the window coordinates the injector works in.
    void tap(const std::string& text) {
        auto view = m_window->findView(text);
        ASSERT_NE(view, nullptr) << text << "\n" << m_window->describeTree();
        m_finger->tap(
            view->convertPoint({ view->bounds().width() / 2, view->bounds().height() / 2 }, nullptr));
        settle();
    }

    std::shared_ptr<Window> m_window;
    std::shared_ptr<ViewController> m_root_screen;
    std::shared_ptr<NavigationController> m_navigation;
    std::unique_ptr<TouchInjector> m_finger;
    std::shared_ptr<ImagePickerController> m_picker;
    std::shared_ptr<PickRecorder> m_recorder{ std::make_shared<PickRecorder>() };
};

TEST_F(ImagePickerTest, ATappedPhotoGoesToTheDelegateDecodedAndABrokenOneIsNamedInAnAlert) {
    m_navigation->presentViewController(m_picker, true);
    settle();
    EXPECT_NE(m_window->findView("Cancel"), nullptr);
    // A photo that cannot be decoded must reach the console and an alert but never the delegate,
    // and the picker stays usable for the next tap.
    tap("page two.jpg");
    EXPECT_TRUE(m_recorder->picked.empty());
    EXPECT_TRUE(ConsoleCapture::hasLineContaining("page two.jpg could not be read"));
    auto alerts = m_window->descendantsOfType<AlertView>();
    ASSERT_EQ(alerts.size(), 1u) << "the refusal is not said on the screen";
    EXPECT_EQ(alerts[0]->title(), "Cannot Read Photo");
    // Only the start is compared, which leaves the rest of the message open.
    EXPECT_TRUE(alerts[0]->message().starts_with("\"page two.jpg\" cannot be opened"))
        << alerts[0]->message();
    tap("Ok");
    EXPECT_TRUE(m_window->descendantsOfType<AlertView>().empty());
    tap("page one.jpg");
    ASSERT_EQ(m_recorder->picked.size(), 1u);
    EXPECT_EQ(m_recorder->picked[0].name, "page one.jpg");
    EXPECT_EQ(m_recorder->picked[0].mediaType, "public.image");
    ASSERT_TRUE(m_recorder->picked[0].originalImage);
    // The orientation is passed on with the image, so the delegate has to respect it when drawing
    // or saving the picture.
    EXPECT_EQ(m_recorder->picked[0].originalImage->imageOrientation(), Image::Right);
    // Picking does not close the picker: that is the delegate's choice.
    EXPECT_EQ(m_navigation->presentedViewController(), m_picker.get());
}

TEST_F(ImagePickerTest, CancelDismissesTheModalPickerUnlessTheDelegateTakesIt) {
    m_navigation->presentViewController(m_picker, true);
    settle();
    // The same picker is cancelled twice. The first tap raises the count to 1 and leaves the
    // picker up. The second finds the delegate unwilling, so the count stays at 1 and the picker
    // is dismissed.
    m_recorder->takesCancel = true;
    tap("Cancel");
    EXPECT_EQ(m_recorder->cancels, 1);
    EXPECT_EQ(m_navigation->presentedViewController(), m_picker.get());
    m_recorder->takesCancel = false;
    tap("Cancel");
    EXPECT_EQ(m_recorder->cancels, 1);
    EXPECT_EQ(m_navigation->presentedViewController(), nullptr);
}

TEST_F(ImagePickerTest, CancelClosesThePopoverThatShowsThePicker) {
    auto popover = std::make_shared<PopoverController>(m_picker);
    // The picker has to be told of its popover, since it is not presented modally here. The
    // recorder does not take the cancel by default, so closing the popover falls to the picker.
    m_picker->setPopover(popover);
    popover->presentFromRect({ 240, 20, 50, 50 }, *m_root_screen->view(), PopoverController::Up, true);
    settle();
    ASSERT_TRUE(popover->isPopoverVisible());
    tap("Cancel");
    EXPECT_FALSE(popover->isPopoverVisible());
}

}  // namespace
}  // namespace platform
