// Included ahead of raylib's own sources for the web. Debian 12's emscripten (3.1.6) implements
// GLFW's 3.2 interface, and raylib's web platform also calls two functions from GLFW 3.3. The toy
// uses neither window attributes nor content scaling, so doing nothing is what they must do.
#pragma once

#include <GLFW/glfw3.h>

#if !defined(GLFW_VERSION_MINOR) || GLFW_VERSION_MINOR < 3
typedef void (*GLFWwindowcontentscalefun)(GLFWwindow *, float, float);

static inline void glfwSetWindowAttrib(GLFWwindow *window, int attribute, int value)
{
    (void)window; (void)attribute; (void)value;
}

static inline GLFWwindowcontentscalefun glfwSetWindowContentScaleCallback(GLFWwindow *window,
    GLFWwindowcontentscalefun callback)
{
    (void)window; (void)callback;
    return NULL;
}
#endif
