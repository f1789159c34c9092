#pragma once

// What a screen reader reads of our controls, beyond what Qt gives a plain widget: a form is a
// window named by its caption, a paint box an image with the name and the description its
// owner gives it. Installed once, when the application starts, before any control is read.
void InstallAccessibility();
