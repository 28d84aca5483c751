#pragma once
// A point in wall-clock time, as seconds since 1970-01-01 UTC, with the platform's reference date
// (2001-01-01 UTC) for values stored in that form. A plain value.

namespace platform {

class Date {
public:
    static constexpr double referenceDateSince1970 = 978307200.0;

    Date() = default;
    static Date now();
    static Date fromTimeIntervalSince1970(double seconds) { return Date(seconds); }
    static Date fromTimeIntervalSinceReferenceDate(double seconds) { return Date(seconds + referenceDateSince1970); }

    double timeIntervalSince1970() const { return m_seconds; }
    double timeIntervalSinceReferenceDate() const { return m_seconds - referenceDateSince1970; }

    auto operator<=>(const Date&) const = default;

private:
    explicit Date(double seconds) : m_seconds(seconds) {}
    double m_seconds { 0 };
};

}  // namespace platform
