# What keeps a full build short on a small machine: most of a unit's compile time is spent parsing Qt's and
# the standard library's headers, so each target compiles its sources in batches (unity builds) and parses
# the headers that nearly every unit includes once, precompiled. Units of one target share a batch, so
# names in anonymous namespaces must be unique within the target. Iterating on a few files, a developer
# may turn batches off with -DCMAKE_UNITY_BUILD=OFF.
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
if(NOT DEFINED CMAKE_UNITY_BUILD_BATCH_SIZE)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE 12)
endif()

# Line tables only: backtraces and sanitizer reports still name files and lines, while the build takes 1.4 GB
# of disk instead of 3.5 GB and about 40% less compile time. A Debug build keeps full debug information.
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)

# mold links the large test executables several times faster than the default linker.
find_program(TARVELO_MOLD mold)
if(TARVELO_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

set(TARVELO_CORE_PCH <algorithm> <functional> <memory> <optional> <vector> <QByteArray> <QDateTime> <QDir> <QFile>
  <QFileInfo> <QHash> <QList> <QObject> <QRegularExpression> <QString> <QStringList> <QTimer> <QUrl> <QVariant>)
set(TARVELO_GUI_PCH ${TARVELO_CORE_PCH} <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout>
  <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QPainter> <QPixmap> <QPushButton> <QTreeView> <QTreeWidget> <QVBoxLayout>)
