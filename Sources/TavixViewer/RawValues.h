#pragma once
// The case of a closed enumeration whose raw value is exactly `raw` (case-sensitive), if any.

#include <optional>

template <typename Enumeration, typename Raw>
std::optional<Enumeration> caseWithRawValue(const Raw &raw)
{
    for (Enumeration value : Enumeration::allCases())
        if (value.rawValue() == raw)
            return value;
    return std::nullopt;
}
