// web_page.h - the browser build's side of the page's life (web only): the page tells the game
// that it went away (hidden, blurred, held upright), lost its touches or saw the device's back
// button, and the game pauses, stands still, flushes its store and answers the back button.
#pragma once

namespace gh {

class Engine;

// Called around every browser frame by the app. BeforeFrame applies what the page reported since
// the last frame and is true when the frame must not count the time the page was away;
// AfterFrame lets the game stand still once its pause window is open.
bool WebPageBeforeFrame(Engine& engine);
void WebPageAfterFrame(Engine& engine);
// The settings of a development build served by scripts/web/serve.py: the remote switch on the
// page's own server.
void WebPageDevelopmentSettings();
// Hands the page its settings once the app has read them (render scale, store folder).
void WebPageStart();

}  // namespace gh
