// A read-only window into the running program for tests that drive it from outside, as a user does.
//
// With VYN_TEST_PROBE naming a path, the program listens on a Unix socket there (owner-only) and answers
// one question per connection: a line in, lines out, ended by a line holding ".". The questions observe
// and change nothing: where an element of a page or a viewport is on the screen, which page a panel
// shows, the window's title, the running command, the document's objects and the undo steps. Whatever
// a test does to the program it does through the display (pointer and keys), never through the probe.
//
// Questions (words separated by single spaces; a selector is the rest of the line):
//   ready                         1 once the main window is shown with its panels and painted viewports
//   title                         the main window's title
//   maximized                     1 or 0
//   active                        1 when the main window has the keyboard focus, else 0
//   centre <panel|-> <selector>   "x y": the screen centre of the element (scrolled into sight first);
//                                 the panel is the id of a side-pane panel whose shown page holds it,
//                                 "-" the side pane itself; nothing when there is no such element
//   hovered <panel|-> <selector>  1 when the element's control (or the engine) sees the pointer over it
//   focused <panel|-> <selector>  1 when the element has the keyboard
//   value <panel|-> <selector>    the value the field shows
//   url <panel>                   the URL of the panel's shown page
//   viewport <top|front|right|3d> "left top right bottom paints": its screen rectangle and paint count
//   toscreen <view> <x> <y> <z>   "x y": where the model point shows on the screen in that viewport
//   camera <view>                 the camera's point, direction and pixel size
//   command                       "<name>|<1 when a point or object wait runs>", empty name when none
//   points                        the count of points picked so far (the picked-point history)
//   mouse                         the count of pointer messages the viewports received
//   objects                       one line per top-level object:
//                                 "kind|name|style|hidden|box|extra|selection", extra for B-reps
//                                 "faces=N closed=0|1 volume=V", for curves "closed=0|1"; selection
//                                 "S E F": 1 or 0 for the object, any of its edges, any of its faces
//   undo, redo                    the step names, oldest first
//   windows                       the titles of the program's shown top-level windows
//   button <label>                "x y": the screen centre of a shown dialog button with that label
#pragma once

// Starts listening when VYN_TEST_PROBE names a path; does nothing otherwise.
void StartTestProbeFromEnvironment();
void StopTestProbe();
