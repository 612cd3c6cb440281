// Object snapping through the viewports' hit-test maps: the faces the screen-cell map offers under the
// cursor are kept only when the viewport's map shows them there, so a face behind another never answers.
// Curves, edges, construction lines, point objects and snap points come from the cell map as before.
#pragma once

// Installs the filtering tester over the one in use (once; later calls do nothing).
void InstallHitTestMapSnapping();
// Removes it again, putting back the tester it stood on.
void UninstallHitTestMapSnapping();
