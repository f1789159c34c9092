#pragma once

#include <QString>

class TGraphic;
class TPaintBox;

// A photo opened by name is seen whole at once: fitted into the paint area (never enlarged
// past 100 %), its first view from libjpeg's reduced decode while the whole picture is decoded
// on a worker thread, which then takes its place. An error that only the whole decode finds
// is shown in the error box, naming the photo; the reduced picture stays.
void ShowFitted(TPaintBox& box, TGraphic* picture, const QString& photo);

// As the window is about to be shown with such a photo, its paint area now of the size it
// opens at: the reduced decode of the first view starts on a worker, so that it goes on while
// the platform makes and shows the window; the first paint takes it.
void DecodeFirstViewSoon(TPaintBox& box, TGraphic* picture);
