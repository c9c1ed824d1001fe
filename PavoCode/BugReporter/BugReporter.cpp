// The client's reporter program: shows the "Assertion Failed..." dialog or the crash dialog in a
// GTK window, since the game window cannot offer text fields at the moment of a failure. The
// client starts it and reads the answer from the standard output:
//
//   result <1 continue | 2 debug | 3 quit | 4 do not send | 5 send>
//   noreport <0|1>
//   comment <length>
//   <comment bytes>
//   email <length>
//   <e-mail bytes>
//
// (each block followed by a line feed). Exit status 0 with an answer; 2 without a display;
// 64 for wrong arguments.
//
// Usage: PavoBugReporter assert <file (line)> <text> <can continue 0|1> <debugger 0|1> <e-mail>
//        PavoBugReporter crash <e-mail>
//
// Automated tests drive a shown dialog through the environment: PAVO_BUGREPORTER_TEST_COMMENT
// and PAVO_BUGREPORTER_TEST_EMAIL are typed into the boxes, PAVO_BUGREPORTER_TEST_NOREPORT=1
// ticks the check box, PAVO_BUGREPORTER_TEST_CLEAR=1 then empties both boxes again, and
// PAVO_BUGREPORTER_TEST_PRESS names the button to press ("continue",
// "quit", "debug", "send", "dontsend"). A hidden or disabled control cannot be used: the program
// then writes "refused: <name>" to the error output and ends with status 3.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
constexpr int k_ExitNoDisplay = 2;
constexpr int k_ExitRefused = 3;
constexpr int k_ExitUsage = 64;
constexpr size_t k_CommentLimit = 65535;
constexpr size_t k_EmailLimit = 1023;

struct Dialog
{
    bool m_Crash = false;
    GtkWidget* m_Window = nullptr;
    GtkTextBuffer* m_Comment = nullptr;
    GtkWidget* m_Email = nullptr;
    GtkWidget* m_NoReport = nullptr;
    GtkWidget* m_Debug = nullptr;
    GtkWidget* m_Continue = nullptr;
    GtkWidget* m_Quit = nullptr;
    GtkWidget* m_Send = nullptr;
    GtkWidget* m_DontSend = nullptr;
};

Dialog g_Dialog;

std::string CommentText()
{
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(g_Dialog.m_Comment, &start, &end);
    gchar* text = gtk_text_buffer_get_text(g_Dialog.m_Comment, &start, &end, FALSE);
    std::string comment = text ? text : "";
    g_free(text);
    return comment;
}

std::string EmailText()
{
    return gtk_entry_get_text(GTK_ENTRY(g_Dialog.m_Email));
}

void Finish(int result)
{
    std::string comment = CommentText();
    std::string email = EmailText();
    // The report's buffers hold no more; the cut text is what the report would keep.
    if (comment.size() > k_CommentLimit)
        comment.resize(k_CommentLimit);
    if (email.size() > k_EmailLimit)
        email.resize(k_EmailLimit);
    const bool noReport =
        g_Dialog.m_NoReport != nullptr && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(g_Dialog.m_NoReport));
    std::printf("result %d\nnoreport %d\ncomment %zu\n", result, noReport ? 1 : 0, comment.size());
    std::fwrite(comment.data(), 1, comment.size(), stdout);
    std::printf("\nemail %zu\n", email.size());
    std::fwrite(email.data(), 1, email.size(), stdout);
    std::printf("\n");
    std::fflush(stdout);
    gtk_main_quit();
}

void OnButton(GtkWidget*, gpointer result)
{
    Finish(GPOINTER_TO_INT(result));
}

// "Do Not Send" only while both boxes are empty: once the player typed something, only sending
// closes the dialog.
void UpdateDontSend()
{
    if (g_Dialog.m_DontSend == nullptr)
        return;
    const bool empty = CommentText().empty() && EmailText().empty();
    gtk_widget_set_sensitive(g_Dialog.m_DontSend, empty);
}

void OnTextChanged(gpointer, gpointer)
{
    UpdateDontSend();
}

// There is no close box: the window stays until a button answers.
gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer)
{
    return TRUE;
}

GtkWidget* Label(const char* text, float xalign = 0.0f)
{
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 70);
    gtk_label_set_xalign(GTK_LABEL(label), xalign);
    return label;
}

GtkWidget* ReadOnlyText(const char* text, int height)
{
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_editable(GTK_TEXT_VIEW(view), FALSE);
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text, -1);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scroll, -1, height);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    return scroll;
}

GtkWidget* CommentBox(int height)
{
    GtkWidget* view = gtk_text_view_new();
    gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
    g_Dialog.m_Comment = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_widget_set_size_request(scroll, -1, height);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    return scroll;
}

// The labelled address box, filled with the remembered address; the row is left open for more.
GtkWidget* EmailRow(const char* email, float labelXAlign)
{
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(row), Label("Email Address", labelXAlign), FALSE, FALSE, 0);
    g_Dialog.m_Email = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(g_Dialog.m_Email), email);
    gtk_box_pack_start(GTK_BOX(row), g_Dialog.m_Email, TRUE, TRUE, 0);
    return row;
}

GtkWidget* Button(const char* text, int result)
{
    GtkWidget* button = gtk_button_new_with_label(text);
    g_signal_connect(button, "clicked", G_CALLBACK(OnButton), GINT_TO_POINTER(result));
    return button;
}

void BuildAssertDialog(const char* location, const char* text, bool canContinue, bool debugger, const char* email)
{
    gtk_window_set_title(GTK_WINDOW(g_Dialog.m_Window), "Assertion Failed...");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* locationEntry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(locationEntry), location);
    gtk_editable_set_editable(GTK_EDITABLE(locationEntry), FALSE);
    gtk_box_pack_start(GTK_BOX(box), locationEntry, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), ReadOnlyText(text, 80), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), ReadOnlyText("", 120), FALSE, FALSE, 0);

    GtkWidget* lower = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    GtkWidget* left = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(left),
                       Label("A bug report will automatically be sent to the Pavo Tovikins team at Orvell when this "
                             "window closes.\rIf you wish to add additional comments to this report, please enter "
                             "them in the box below:"),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(left), CommentBox(70), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(left),
                       Label("We may need to contact you for further information concerning this bug report. If "
                             "this is ok, please enter your email address in the box below:"),
                       FALSE, FALSE, 0);
    GtkWidget* emailRow = EmailRow(email, 0.0f);
    gtk_box_pack_start(GTK_BOX(left), emailRow, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(lower), left, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(lower), gtk_separator_new(GTK_ORIENTATION_VERTICAL), FALSE, FALSE, 0);

    GtkWidget* right = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(right),
                       Label("Depending on the nature of this problem you might be able to continue playing the game."),
                       FALSE, FALSE, 0);
    g_Dialog.m_NoReport = gtk_check_button_new_with_label("Don't generate bug report.");
    g_Dialog.m_Debug = Button("Debug", 2);
    g_Dialog.m_Continue = Button("Attempt to Continue", 1);
    g_Dialog.m_Quit = Button("Quit Client", 3);
    for (GtkWidget* widget : {g_Dialog.m_NoReport, g_Dialog.m_Debug, g_Dialog.m_Continue, g_Dialog.m_Quit})
    {
        gtk_box_pack_start(GTK_BOX(right), widget, FALSE, FALSE, 0);
        gtk_widget_set_no_show_all(widget, TRUE);
    }
    // The debugger's choices only under a debugger; continuing only when the failure allows it.
    gtk_widget_set_visible(g_Dialog.m_NoReport, debugger);
    gtk_widget_set_visible(g_Dialog.m_Debug, debugger);
    gtk_widget_set_visible(g_Dialog.m_Continue, canContinue);
    gtk_widget_set_visible(g_Dialog.m_Quit, TRUE);
    gtk_box_pack_start(GTK_BOX(lower), right, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), lower, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(g_Dialog.m_Window), box);
}

void BuildCrashDialog(const char* email)
{
    g_Dialog.m_Crash = true;
    gtk_window_set_title(GTK_WINDOW(g_Dialog.m_Window),
                         "The Pavo Tovikins client has encountered a problem and needs to close...");
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(box),
                       Label("Orvell is committed to constantly improving the quality of the client.  To do this "
                             "effectively, however, we need your help. The client can automatically send information "
                             "regarding this problem back to Orvell."),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box),
                       Label("If you would like to add any additional details or comments regarding what you were "
                             "doing when this problem was encountered please enter them in the box provided."),
                       FALSE, FALSE, 0);
    GtkWidget* commentRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_pack_start(GTK_BOX(commentRow), Label("Comments"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(commentRow), CommentBox(110), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(box), commentRow, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box),
                       Label("We may need to contact you for further information concerning this problem. If this is "
                             "ok, please enter your email address."),
                       FALSE, FALSE, 0);
    GtkWidget* emailRow = EmailRow(email, 1.0f);
    g_Dialog.m_Send = Button("Send Report to Orvell", 5);
    g_Dialog.m_DontSend = Button("Do Not Send", 4);
    GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_box_pack_start(GTK_BOX(buttons), g_Dialog.m_Send, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(buttons), g_Dialog.m_DontSend, FALSE, FALSE, 0);
    gtk_box_pack_end(GTK_BOX(emailRow), buttons, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), emailRow, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box),
                       Label("Please note that the data sent to Orvell will not contain any personal information, nor "
                             "will it be possible for Orvell to identify you from the information sent."),
                       FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(g_Dialog.m_Window), box);
    gtk_widget_set_can_default(g_Dialog.m_Send, TRUE);
    gtk_window_set_default(GTK_WINDOW(g_Dialog.m_Window), g_Dialog.m_Send);
    g_signal_connect_swapped(g_Dialog.m_Comment, "changed", G_CALLBACK(OnTextChanged), nullptr);
    g_signal_connect_swapped(g_Dialog.m_Email, "changed", G_CALLBACK(OnTextChanged), nullptr);
}

[[noreturn]] void Refuse(const char* name)
{
    std::fprintf(stderr, "refused: %s\n", name);
    std::exit(k_ExitRefused);
}

bool Usable(GtkWidget* widget)
{
    return widget != nullptr && gtk_widget_get_visible(widget) && gtk_widget_is_sensitive(widget);
}

// The test driver: acts like a player on the shown dialog.
gboolean DriveForTest(gpointer)
{
    if (const char* comment = std::getenv("PAVO_BUGREPORTER_TEST_COMMENT"))
        gtk_text_buffer_set_text(g_Dialog.m_Comment, comment, -1);
    if (const char* email = std::getenv("PAVO_BUGREPORTER_TEST_EMAIL"))
        gtk_entry_set_text(GTK_ENTRY(g_Dialog.m_Email), email);
    if (const char* clear = std::getenv("PAVO_BUGREPORTER_TEST_CLEAR");
        clear != nullptr && std::strcmp(clear, "1") == 0)
    {
        gtk_text_buffer_set_text(g_Dialog.m_Comment, "", -1);
        gtk_entry_set_text(GTK_ENTRY(g_Dialog.m_Email), "");
    }
    if (const char* tick = std::getenv("PAVO_BUGREPORTER_TEST_NOREPORT");
        tick != nullptr && std::strcmp(tick, "1") == 0)
    {
        if (!Usable(g_Dialog.m_NoReport))
            Refuse("noreport");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g_Dialog.m_NoReport), TRUE);
    }
    const char* press = std::getenv("PAVO_BUGREPORTER_TEST_PRESS");
    if (press == nullptr)
        return G_SOURCE_REMOVE;
    struct Named
    {
        const char* m_Name;
        GtkWidget* m_Widget;
    };
    const Named buttons[] = {{"continue", g_Dialog.m_Continue},
                             {"quit", g_Dialog.m_Quit},
                             {"debug", g_Dialog.m_Debug},
                             {"send", g_Dialog.m_Send},
                             {"dontsend", g_Dialog.m_DontSend}};
    for (const Named& button : buttons)
    {
        if (std::strcmp(button.m_Name, press) != 0)
            continue;
        if (!Usable(button.m_Widget))
            Refuse(press);
        gtk_button_clicked(GTK_BUTTON(button.m_Widget));
        return G_SOURCE_REMOVE;
    }
    Refuse(press);
}

void OnMapped(GtkWidget*, gpointer)
{
    if (std::getenv("PAVO_BUGREPORTER_TEST_PRESS") || std::getenv("PAVO_BUGREPORTER_TEST_COMMENT") ||
        std::getenv("PAVO_BUGREPORTER_TEST_CLEAR") || std::getenv("PAVO_BUGREPORTER_TEST_EMAIL") ||
        std::getenv("PAVO_BUGREPORTER_TEST_NOREPORT"))
        g_idle_add(&DriveForTest, nullptr);
}
} // namespace

int main(int argc, char** argv)
{
    const bool assertMode = argc == 7 && std::strcmp(argv[1], "assert") == 0;
    const bool crashMode = argc == 3 && std::strcmp(argv[1], "crash") == 0;
    if (!assertMode && !crashMode)
    {
        std::fprintf(stderr,
                     "usage: %s assert <file (line)> <text> <can continue 0|1> <debugger 0|1> <e-mail>\n"
                     "       %s crash <e-mail>\n",
                     argv[0], argv[0]);
        return k_ExitUsage;
    }
    if (!gtk_init_check(&argc, &argv))
        return k_ExitNoDisplay;

    g_Dialog.m_Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_position(GTK_WINDOW(g_Dialog.m_Window), GTK_WIN_POS_CENTER);
    gtk_window_set_deletable(GTK_WINDOW(g_Dialog.m_Window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(g_Dialog.m_Window), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(g_Dialog.m_Window), FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(g_Dialog.m_Window), 8);
    g_signal_connect(g_Dialog.m_Window, "delete-event", G_CALLBACK(OnDelete), nullptr);
    g_signal_connect(g_Dialog.m_Window, "map", G_CALLBACK(OnMapped), nullptr);

    if (assertMode)
        BuildAssertDialog(argv[2], argv[3], std::strcmp(argv[4], "1") == 0, std::strcmp(argv[5], "1") == 0, argv[6]);
    else
        BuildCrashDialog(argv[2]);
    UpdateDontSend();

    gtk_widget_show_all(g_Dialog.m_Window);
    gtk_window_present(GTK_WINDOW(g_Dialog.m_Window));
    gtk_main();
    return 0;
}
