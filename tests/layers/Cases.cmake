# The layer check's cases: each puts one fault into a copy of fixture/ by adding a line to one
# of its files (made if absent), and names the words the check must fail with; a case without
# EXPECT must pass. AFTER_CONFIGURE adds the line once the copy is configured, and expects the
# build to catch it. Included by CMakeLists.txt, which makes a test of each case, and by
# RunCase.cmake, which runs one.
polymark_layer_case(clean)
# Every form of #include, not only the plain quoted one.
polymark_layer_case(quoted FILE src/overlay/Painter.cpp LINE "#include \"picture/Image.h\""
    EXPECT "src/overlay/Painter.cpp includes \"picture/Image.h\" (src/picture), but polymark_overlay may include only from its own folder and toolkit")
polymark_layer_case(angle_brackets FILE src/overlay/Painter.cpp LINE "#include <picture/Image.h>"
    EXPECT "src/overlay/Painter.cpp includes <picture/Image.h> (src/picture)")
polymark_layer_case(space_after_hash FILE src/overlay/Painter.cpp LINE "#  include \"picture/Image.h\""
    EXPECT "src/overlay/Painter.cpp includes \"picture/Image.h\" (src/picture)")
polymark_layer_case(indented FILE src/overlay/Painter.cpp LINE "    #include \"picture/Image.h\""
    EXPECT "src/overlay/Painter.cpp includes \"picture/Image.h\" (src/picture)")
polymark_layer_case(double_spaced FILE src/overlay/Painter.cpp LINE "#include  \"picture/Image.h\""
    EXPECT "src/overlay/Painter.cpp includes \"picture/Image.h\" (src/picture)")
polymark_layer_case(tab_spaced FILE src/overlay/Painter.cpp LINE "#\tinclude\t<picture/Image.h>"
    EXPECT "src/overlay/Painter.cpp includes <picture/Image.h> (src/picture)")
polymark_layer_case(parent_folder FILE src/overlay/Painter.cpp LINE "#include \"../picture/Image.h\""
    EXPECT "src/overlay/Painter.cpp includes \"../picture/Image.h\" (src/picture)")
polymark_layer_case(detour FILE src/overlay/Painter.cpp LINE "#include \"toolkit/../picture/Image.h\""
    EXPECT "src/overlay/Painter.cpp includes \"toolkit/../picture/Image.h\" (src/picture)")
polymark_layer_case(outside_src FILE src/overlay/Painter.cpp LINE "#include \"../../CMakeLists.txt\""
    EXPECT "src/overlay/Painter.cpp includes \"../../CMakeLists.txt\", which lies outside src/")
polymark_layer_case(macro FILE src/overlay/Painter.cpp LINE "#include PAINTER_HEADER"
    EXPECT "src/overlay/Painter.cpp includes through a macro (#include PAINTER_HEADER)")
# Every file of a library's folder, listed or not, and folders of no library.
polymark_layer_case(unlisted_header FILE src/overlay/Stray.h LINE "#include \"picture/Image.h\""
    EXPECT "src/overlay/Stray.h includes \"picture/Image.h\" (src/picture), but polymark_overlay")
polymark_layer_case(subfolder FILE src/overlay/detail/Stray.h LINE "#include \"picture/Image.h\""
    EXPECT "src/overlay/detail/Stray.h includes \"picture/Image.h\" (src/picture), but polymark_overlay")
polymark_layer_case(no_library_folder FILE src/stray/Loose.h LINE "#include \"toolkit/Types.h\""
    EXPECT "src/stray/Loose.h lies in no library's folder")
# Every library and program, the one without Qt and the window included.
polymark_layer_case(jpeg_toolkit FILE src/picture/Codec.cpp LINE "#include \"toolkit/Types.h\""
    EXPECT "src/picture/Codec.cpp includes \"toolkit/Types.h\" (src/toolkit), but polymark_jpeg may include only from its own folder and nothing")
polymark_layer_case(jpeg_neighbour FILE src/picture/Codec.cpp LINE "#include \"Image.h\""
    EXPECT "src/picture/Codec.cpp includes \"Image.h\", a header of polymark_picture, which polymark_jpeg does not link")
polymark_layer_case(jpeg_qt FILE src/picture/Codec.h LINE "#include <QString>"
    EXPECT "src/picture/Codec.h includes <QString> of Qt6::Core, but polymark_jpeg may use only these Qt modules: nothing")
polymark_layer_case(app FILE src/app/Window.cpp LINE "#include \"picture/Image.h\""
    EXPECT "src/app/Window.cpp includes \"picture/Image.h\" (src/picture), but polymark_app")
polymark_layer_case(unruled_target FILE src/app/CMakeLists.txt
    LINE "add_library(polymark_extra STATIC Window.cpp)"
    EXPECT "polymark_extra has no rule")
# Qt's modules, included or linked.
polymark_layer_case(qt_header FILE src/overlay/Painter.h LINE "#include <QWidget>"
    EXPECT "src/overlay/Painter.h includes <QWidget> of Qt6::Widgets, but polymark_overlay may use only these Qt modules: Core, Gui")
polymark_layer_case(qt_module_header FILE src/overlay/Painter.cpp LINE "#include <QtWidgets/QWidget>"
    EXPECT "src/overlay/Painter.cpp includes <QtWidgets/QWidget> of Qt6::Widgets")
polymark_layer_case(qt_module FILE src/overlay/Painter.cpp LINE "#include <QtWidgets>"
    EXPECT "src/overlay/Painter.cpp includes <QtWidgets> of Qt6::Widgets")
polymark_layer_case(qt_lower_case FILE src/picture/Image.cpp LINE "#include <qwidget.h>"
    EXPECT "src/picture/Image.cpp includes <qwidget.h> of Qt6::Widgets, but polymark_picture")
polymark_layer_case(qt_link FILE src/overlay/CMakeLists.txt
    LINE "target_link_libraries(polymark_overlay PRIVATE Qt6::Widgets)"
    EXPECT "polymark_overlay links Qt6::Widgets, but may use only these Qt modules: Core, Gui")
polymark_layer_case(library_link FILE src/overlay/CMakeLists.txt
    LINE "target_link_libraries(polymark_overlay PRIVATE polymark_widgets)"
    EXPECT "polymark_overlay links polymark_widgets (src/toolkit/widgets), but may use only its own folder and toolkit")
# A file edited after configuring: the build reads it again.
polymark_layer_case(after_configure FILE src/overlay/Painter.cpp LINE "#include <picture/Image.h>"
    AFTER_CONFIGURE EXPECT "src/overlay/Painter.cpp includes <picture/Image.h> (src/picture)")
