#pragma once
// One scanner found on the local network: its announced name (the key of the scanner list), resolved
// host and IPv4 address, and whether the user has yet to open it. Main thread; shared by the list and
// the screens and menus that show it.

#include <memory>
#include <string>

namespace folivan {

class ScanLookup;

class ScanDevice {
public:
    ScanDevice() = default;
    ScanDevice(std::string name, std::string host, std::string ip)
        : m_name(std::move(name)), m_host(std::move(host)), m_ip(std::move(ip)) {}

    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const std::string& host() const { return m_host; }
    void setHost(const std::string& host) { m_host = host; }
    const std::string& ip() const { return m_ip; }
    void setIp(const std::string& ip) { m_ip = ip; }
    bool isNew() const { return m_new; }
    // Stores the mark and tells the master, which tells its listener.
    void setNew(bool isNew);
    std::shared_ptr<ScanLookup> master() const { return m_master.lock(); }
    void setMaster(const std::weak_ptr<ScanLookup>& master) { m_master = master; }

private:
    std::string m_name;
    std::string m_host;
    std::string m_ip;
    bool m_new{ false };
    std::weak_ptr<ScanLookup> m_master;
};

}  // namespace folivan
