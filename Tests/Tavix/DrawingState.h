#pragma once

#include <TavixViewer/PageDrawing.h>

#include <gtest/gtest.h>

// Whatever the test sets, drawing goes back to normal with photographs kept.
struct DrawingState : ::testing::Test {
    DrawingState()
    {
        PageDrawing::setTheme(PageTheme::normal);
        PageDrawing::setKeepsPhotos(true);
    }
    ~DrawingState() override
    {
        PageDrawing::setTheme(PageTheme::normal);
        PageDrawing::setKeepsPhotos(true);
    }
};
