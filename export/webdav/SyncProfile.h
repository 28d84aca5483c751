#pragma once
// What any stored remote storage account offers its session and its screens. An interface; WebDAVProfile
// is the one kind. Profiles are snapshots owned by whoever read them; one thread at a time.

#include <memory>
#include <optional>
#include <string>

namespace folivan {

class SyncSession;

class SyncProfile {
public:
    virtual ~SyncProfile() = default;

    virtual std::shared_ptr<SyncSession> getSession() = 0;
    virtual void save() = 0;
    virtual void remove() = 0;
    virtual int pk() const = 0;
    virtual std::string type() const = 0;
    virtual const std::optional<std::string>& uiName() const = 0;
    virtual void setUiName(std::optional<std::string> name) = 0;
    virtual std::optional<std::string> iconName() const { return std::nullopt; }
};

}  // namespace folivan
