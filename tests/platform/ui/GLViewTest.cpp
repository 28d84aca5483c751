/*
 * A GL thread paints red and blue into a view's framebuffer, and the test then looks for those
 * colours twice: in the picture the view holds after present, and in an ordinary rendering of the
 * view.
 */
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"
#include "platform/gl/GLThread.h"
#include "platform/graphics/Image.h"
#include "platform/ui/GLView.h"
#include "platform/ui/ViewRenderer.h"

namespace platform {
namespace {

TEST(GLViewTest, APresentedDrawingIsTheViewsPictureAndShowsWhereTheViewIsDrawn) {
    auto view = std::make_shared<GLView>();
    view->setFrame({ { 0, 0 }, { 40, 30 } });
    view->setContentScaleFactor(2);
    auto gl = GLThread::create("gl view test", 0.5);
    ASSERT_TRUE(gl);
    EXPECT_FALSE(view->picture());
    gl->sync([&] {
        ASSERT_TRUE(view->createFramebuffer());
        EXPECT_EQ(view->drawableWidth(), 80);
        // A 40 by 30 frame at scale 2 gives 80 by 60 pixels; the viewport and the scissor below
        // are in those pixels.
        EXPECT_EQ(view->drawableHeight(), 60);
        // Red everywhere, blue in GL's bottom rows, which are the picture's last ones.
        glViewport(0, 0, 80, 60);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 80, 10);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        view->present();
    });
    auto picture = view->picture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bitmap().width(), 80);
    EXPECT_EQ(picture->bitmap().row(0)[0], 255);
    // GL counts rows from the bottom, so scissor rows 0 to 9 are picture rows 50 to 59, and byte 2
    // of a pixel is blue.
    EXPECT_EQ(picture->bitmap().row(59)[2], 255);
    EXPECT_EQ(picture->size().width, 40);

    RunLoop::main().runFor(0.05);
    auto shown = ViewRenderer::render(*view, 2.0);
    ASSERT_TRUE(shown);
    EXPECT_GT(shown->bitmap().row(5)[4 * 40], 200);
    EXPECT_GT(shown->bitmap().row(55)[4 * 40 + 2], 200);
    gl->sync([&] { view->destroyFramebuffer(); });
}

}  // namespace
}  // namespace platform
