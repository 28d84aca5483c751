/*
 * Turns the calls a scan engine makes on its delegate into plain strings that a test can compare
 * whole or count. The vectors records, ends and types grow together by one entry per image record,
 * so one index describes one record in all three, while events mixes every kind of call in the
 * order of arrival. No lock guards them, so a test must not read while calls still come in on
 * another thread.
 */
#pragma once
// A scanner engine listener for tests: every call as one line of text, with the image records and the
// last capability record kept for a closer look.

#include <cstdint>
#include <string>
#include <vector>

#include "scanner/HPScanDelegate.h"

namespace folivan::testing {

struct ScanRecorder : HPScanDelegate {
    std::vector<std::string> events;
    std::vector<std::vector<std::uint8_t>> records;
    std::vector<bool> ends;
    std::vector<std::string> types;
    HPScanElements elements{};

    void hpScanDevice(HPScan*, const std::optional<std::string>& host, const std::string& name,
                      const std::optional<std::string>& ip) override {
        // A missing host or address is written as "-", so a device known by name alone reads
        // "device Office - -".
        events.push_back("device " + name + " " + host.value_or("-") + " " + ip.value_or("-"));
    }
    void hpScanDidStopDeviceLookup(HPScan*) override { events.push_back("stopped"); }
    void hpScanConnected(HPScan*, bool connected) override {
        events.push_back(connected ? "connected" : "disconnected");
    }
    void hpScanError(HPScan*, int error, const std::string& text) override {
        events.push_back("error " + std::to_string(error) + " " + text);
    }
    void hpScanJobResponse(HPScan*, HPScanJob* job) override {
        events.push_back("jobResponse " + std::to_string(job->jobID));
    }
    void hpScanJobGet(HPScan*, HPScanJob*, const char* type, const std::uint8_t* data, size_t size,
                      bool isEnd) override {
        events.push_back("jobGet");
        // The bytes are copied, so a record stays readable after the engine has let go of its
        // buffer.
        records.emplace_back(data, data + size);
        ends.push_back(isEnd);
        types.push_back(type);
    }
    void hpScanJobCancel(HPScan*, HPScanJob* job) override {
        events.push_back("jobCancel " + std::to_string(job->jobID));
    }
    void hpScanJobComplete(HPScan*, HPScanJob* job) override {
        events.push_back("jobComplete " + std::to_string(job->jobID));
    }
    void hpScanJobDiscarded(HPScan*, HPScanJob* job) override {
        events.push_back("jobDiscarded " + std::to_string(job->jobID));
    }
    void hpScanScannerElements(HPScan*, const HPScanElements* scanElements) override {
        events.push_back("elements");
        // Each report overwrites the last one; the number of "elements" events tells how many
        // came.
        elements = *scanElements;
    }

    // Compares whole lines: "jobGet" counts the image records, but "jobCancel" alone finds
    // nothing, because that line also carries its id.
    size_t count(const std::string& event) const {
        size_t n = 0;
        for (const auto& e : events) n += e == event;
        return n;
    }
    bool has(const std::string& event) const { return count(event) > 0; }
};

}  // namespace folivan::testing
