// Files dragged onto the main window from another window, with real pointer events: the other window
// offers them as a URI list, as a file manager does.
#include "UiTestHarness.h"

#include "core/SettingsFile.h"
#include "document/FileCommands.h"
#include "document/GeometryDatabase.h"
#include "geometry/Curve.h"
#include "geometry/CurveBuilders.h"
#include "geometry/GeomObjectBase.h"
#include "platform/EventLoop.h"
#include "platform/gtk/GtkWindows.h"
#include "ui/MainWindow.h"
#include "ui/ProtocolHandler.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

// A small window the test drags from: it offers the URIs it holds.
class DragSource {
public:
    // The signal handlers get this object's address, so it must stay where it was built until the
    // destructor destroys the widgets.
    DragSource() {
        m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_title(GTK_WINDOW(m_window), "files");
        gtk_window_set_default_size(GTK_WINDOW(m_window), 120, 120);
        gtk_window_set_keep_above(GTK_WINDOW(m_window), TRUE);
        gtk_window_move(GTK_WINDOW(m_window), 40, 40);
        // An event box has a window of its own for input, so it receives the button press that a
        // drag starts from.
        m_area = gtk_event_box_new();
        gtk_container_add(GTK_CONTAINER(m_window), m_area);
        // No targets are given here; the next call adds the URI ones. Only a drag with button 1
        // starts it, and only copying is offered.
        gtk_drag_source_set(m_area, GDK_BUTTON1_MASK, nullptr, 0, GDK_ACTION_COPY);
        gtk_drag_source_add_uri_targets(m_area);
        g_signal_connect(m_area, "drag-data-get", G_CALLBACK(OnDataGet), this);
        g_signal_connect(m_area, "drag-begin", G_CALLBACK(OnBegin), this);
        g_signal_connect(m_area, "drag-end", G_CALLBACK(OnEnd), this);
        gtk_widget_show_all(m_window);
    }
    ~DragSource() { gtk_widget_destroy(m_window); }

    // Replaces the previous offer. The strings stay in m_uris because the data is asked for later,
    // during the drop, and OnDataGet points into them.
    void Offer(const std::vector<std::filesystem::path>& files) {
        m_uris.clear();
        for (const auto& file : files) {
            // Needs an absolute path and returns a string the caller frees. "part 0.ai" ends up as
            // "part%200.ai".
            gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
            m_uris.emplace_back(uri);
            g_free(uri);
        }
    }
    GtkWidget* Area() const { return m_area; }
    // The window under the pointer took the drag as a copy (its answer to where the pointer is).
    bool Accepted() const {
        // False before a drag begins and after it ends, since m_drag is null then.
        return m_drag && gdk_drag_context_get_selected_action(m_drag) == GDK_ACTION_COPY;
    }
    // Counts the requests for the data over the object's whole life, so a caller compares it with
    // an earlier value.
    int gets = 0;

private:
    // The context is borrowed, with no reference taken; OnEnd clears the pointer when the drag is
    // over.
    static void OnBegin(GtkWidget*, GdkDragContext* context, gpointer self) {
        static_cast<DragSource*>(self)->m_drag = context;
    }
    static void OnEnd(GtkWidget*, GdkDragContext*, gpointer self) {
        static_cast<DragSource*>(self)->m_drag = nullptr;
    }
    static void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer self) {
        auto* source = static_cast<DragSource*>(self);
        std::vector<gchar*> uris;
        for (auto& uri : source->m_uris)
            uris.push_back(uri.data());
        // GTK reads the array up to a null entry. The array is needed only during the call below,
        // which builds its own text from it.
        uris.push_back(nullptr);
        gtk_selection_data_set_uris(data, uris.data());
        ++source->gets;
    }

    GtkWidget* m_window;
    GtkWidget* m_area;
    GdkDragContext* m_drag = nullptr;
    std::vector<std::string> m_uris;
};

TEST(MainWindowDropping, FilesDraggedFromAnotherWindowOpenTheFirstAndImportTheRest) {
    ASSERT_TRUE(platform::gtk::InitGtk());
    RegisterProtocolHandler();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vyn-xdrop-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Set before the window is built, so that settings go to the temporary folder, which is
    // removed at the end.
    core::GetSettingsFile().SetPath(platform::FromUtf8((dir / "settings.ini").string()));
    std::vector<std::filesystem::path> models;
    for (int i = 0; i < 3; ++i) {
        GeometryDatabase source;
        CComClassPtr<Curve> rectangle(CreateRectangleObject(ParamPlane(), 10 + i, 5));
        // One object in each file, so the object count later tells how many models came in.
        source.AddObject(rectangle.Get());
        models.push_back(dir / ("part " + std::to_string(i) + ".ai")); // a space: the URI is escaped
        std::string error;
        ASSERT_TRUE(ExportFile(source, platform::FromUtf8(models.back().string()), u"", &error)) << error;
    }
    const std::filesystem::path notes = dir / "notes.txt";
    std::ofstream(notes) << "not a model";

    // The database is shared by the whole program: start from an empty document with no file name,
    // so the counts below begin at zero.
    GeometryDatabase& database = *GetGeometryDatabase();
    database.BeginNewDocument();
    database.SetCurrentFile(u"", 0);
    {
        auto main = std::make_unique<CMainWindow>();
        ASSERT_TRUE(main->Initialize());
        ASSERT_TRUE(uitest::WaitFor([&] { return main->finished; }, 30000)) << "the window never finished";
        GtkWidget* top = platform::gtk::GetWidget(main->GetHwnd());
        ASSERT_TRUE(top);
        DragSource source;
        // The drag starts from this widget's rectangle, which means something only once the widget
        // is mapped and has a size.
        ASSERT_TRUE(uitest::WaitFor([&] {
            return gtk_widget_get_mapped(source.Area()) &&
                   uitest::WidgetScreenRect(source.Area()).Width() > 0;
        }));
        uitest::Settle();
        const platform::Rect from = uitest::WidgetScreenRect(source.Area());
        const platform::Rect onto = uitest::WidgetScreenRect(top);
        // Onto the viewports, away from the panes and from the source window.
        const int toX = onto.left + onto.Width() * 2 / 3, toY = onto.top + onto.Height() * 2 / 3;
        // As a user drags: press on the files, move across, and let go once the window under the pointer
        // has answered that it takes them (the answer travels through the display between two windows).
        const auto drop = [&](const std::vector<std::filesystem::path>& files) {
            source.Offer(files);
            // Remember the count before the drag: the second drop must not pass on the first one's
            // request.
            const int gets = source.gets, fromX = (from.left + from.right) / 2,
                      fromY = (from.top + from.bottom) / 2;
            uitest::MoveMouse(fromX, fromY);
            uitest::Settle();
            uitest::PressButton(1, true);
            uitest::Settle();
            // GTK starts a drag only after the pointer has moved some way with the button down,
            // hence the steps. From 100 to 700 they go 150, 200 and so on, and the twelfth lands
            // exactly on 700.
            for (int i = 1; i <= 12; ++i) {
                uitest::MoveMouse(fromX + (toX - fromX) * i / 12, fromY + (toY - fromY) * i / 12);
                uitest::Settle();
            }
            int nudge = 0;
            const bool accepted = uitest::WaitFor(
                [&] {
                    // The pointer alternates between toX + 1 and toX, so each try is a real
                    // movement that the window under it can answer.
                    uitest::MoveMouse(toX + (++nudge % 2), toY);
                    uitest::Settle();
                    return source.Accepted();
                },
                10000);
            // Let go even when nothing accepted the drag, or the button would stay pressed for
            // whatever follows. In that case the result is false without a second wait.
            uitest::PressButton(1, false);
            return accepted && uitest::WaitFor([&] { return source.gets > gets; }, 10000);
        };

        // One file exists but holds no model, the other was never created. A true result says only
        // that the data was asked for, not that the files were handled.
        ASSERT_TRUE(drop({notes, dir / "missing.obj"})) << "the window never asked for the dragged files";
        uitest::Settle();
        EXPECT_EQ(database.GetObjectCount(), 0u) << "files that do not open are left alone";

        // The text file sits between the models to show that a file that fails does not stop those
        // after it. Three objects also mean that the later models joined the first instead of
        // replacing it.
        ASSERT_TRUE(drop({models[0], notes, models[1], models[2]}));
        EXPECT_TRUE(uitest::WaitFor([&] { return database.GetObjectCount() == 3u; }, 10000))
            << database.GetObjectCount() << " objects";
        EXPECT_TRUE(database.GetCurrentFileName().empty()) << "the scene took no file's name";
        for (const auto& object : database.GetObjects())
            EXPECT_FALSE(object->IsSelected());
        uitest::SaveWidgetScreenshot(top, "main_window_files_dropped");
        // Destroyed here, ahead of the drag source, so that the messages it leaves are in the
        // queue for the loop below.
        main.reset();
    }
    platform::MSG msg;
    // Empty the queue but drop quit requests, so that a later test's loop does not end on one left
    // by this window.
    while (platform::PeekMessage(msg))
        if (msg.message != platform::WM_QUIT)
            platform::DispatchMessage(msg);
    // The database outlives the test, so leave it empty and unnamed for the next one.
    database.BeginNewDocument();
    database.SetCurrentFile(u"", 0);
    std::filesystem::remove_all(dir);
}

} // namespace
