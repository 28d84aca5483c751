#pragma once
// The desktop's picture folder as the phone's photo library: the folder named by the configuration key
// "photo_library", else XDG_PICTURES_DIR of the user's user-dirs.dirs, else $HOME/Pictures. Its photos
// are the JPEG and PNG files directly in it, by name, decoded within the codecs' limits with their EXIF
// orientation kept. Stateless (the folder is looked up on each call); safe from any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Image.h"

namespace platform {

class PhotoLibrary {
public:
    struct Photo {
        std::string name;
        std::string path;
    };

    // The folder the library would use, whether or not it exists; nothing when not even $HOME is set.
    static std::optional<std::string> folder();
    // The folder exists.
    static bool isAvailable();
    // Regular, not hidden files ending .jpg, .jpeg or .png in any case, sorted by name; none when the
    // library is not available.
    static std::vector<Photo> photos();
    // The photo's picture, or null (with the reason in error) when it does not decode.
    static std::shared_ptr<Image> decode(const std::string& path, std::string* error = nullptr);
    // XDG_PICTURES_DIR out of the text of a user-dirs.dirs file: only an absolute path or one starting
    // "$HOME/" (expanded with home), never anything a shell would make of it.
    static std::optional<std::string> picturesDirFromUserDirs(const std::string& text,
                                                              const std::string& home);
};

}  // namespace platform
