#pragma once

#include <QString>

class TGraphic;
class TPaintBox;

// A photo opened by name is seen whole at once: fitted into the paint area (never enlarged
// past 100 %), its first view from libjpeg's reduced decode while the whole picture is decoded
// on a worker thread, which then takes its place. An error that only the whole decode finds
// is shown in the error box, naming the photo; the reduced picture stays.
void ShowFitted(TPaintBox& box, TGraphic* picture, const QString& photo);
