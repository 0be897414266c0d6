#pragma once
// The pictures of the main window's buttons, drawn here rather than shipped as files.
#include <QIcon>

namespace FcpPictures {
QIcon filtrar();  // 32 x 32: a magnifying glass over a list
QIcon saida();    // 32 x 32: a door with an arrow leaving it
QIcon adesaoUF(); // 24 x 24: a green check on a map pin
} // namespace FcpPictures
