#pragma once
// The desktop's photo album: a picture handed to it becomes a JPEG in the user's pictures folder, in a
// "Folivan" folder of its own, under a name no other file has. The pictures folder is the configuration's
// "pictures_folder" when set (tests point it into their sandbox), else XDG's, else ~/Pictures. Any thread.

#include <optional>
#include <string>

namespace platform {

class Image;

class PhotoAlbum {
public:
    // The file written; nothing when the picture could not be encoded or written.
    static std::optional<std::string> saveImage(const Image& image);
    static std::string folder();
};

}  // namespace platform
