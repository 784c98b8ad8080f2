#pragma once
// Runs whole-document writes of the PDF engine under the light drawing appearance. The engine
// draws form-field appearances from the file alone, never from the desktop's colour scheme, so
// the body runs as it is; callers keep the call so that the write stays marked as one.

#include <utility>

template <class Body>
auto inLightAppearance(Body &&body) -> decltype(std::forward<Body>(body)())
{
    return std::forward<Body>(body)();
}
