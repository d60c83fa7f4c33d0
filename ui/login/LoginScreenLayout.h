#pragma once

#include <QRect>
#include <QWidget>

namespace kelvo {

class Button;
class TextField;

// The login screen's elements and their places in both orientations. The elements are
// found by number: 1 background, 2 account field, 3 password field, 4 remember-me check
// box, 5 sign-in button, 6 register button, 7 forgotten-password button, 8 remember-me
// caption, 10 the panel holding the two fields.
class LoginScreenLayout {
  public:
    enum Tag {
        kBackground = 1,
        kAccount = 2,
        kPassword = 3,
        kCheckBox = 4,
        kLogin = 5,
        kRegister = 6,
        kForgotten = 7,
        kCaption = 8,
        kPanel = 10,
    };

    static constexpr const char* kLandscapeBackground = "登录页面2";
    static constexpr const char* kPortraitBackground = "登录页面3";
    static constexpr const char* kTicked = "记住我勾选对号";
    static constexpr const char* kUnticked = "记住我选匡";
    static constexpr QRect kWelcomeFrame{-278, 0, 1024, 748};

    // Makes every element inside `view`, at its landscape place.
    static void build(QWidget* view);
    // Applies the layout table for an orientation code (elements keep their sizes).
    static void apply(QWidget* view, int orientation);
    // Where the element of a tag stands in an orientation; its size is the element's own.
    static QPoint origin(int tag, bool landscape);
    static QSize size(int tag);

    static TextField* account(QWidget* view);
    static TextField* password(QWidget* view);
    static Button* button(QWidget* view, int tag);
};

}  // namespace kelvo
