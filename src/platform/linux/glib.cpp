#include "platform/linux/glib.hpp"

#include <glib-unix.h>

namespace copperleaf::glib {
namespace {

template <gboolean keep_source>
gboolean run_task(gpointer task) {
    (*static_cast<Task*>(task))();
    return keep_source;
}

/// Passes `source` on, once the event loop has it and calls `run` with the task when it fires.
GSource* attach(GSource* source, GSourceFunc run, Task task) {
    const GDestroyNotify destroy = [](gpointer data) { delete static_cast<Task*>(data); };
    g_source_set_callback(source, run, new Task(std::move(task)), destroy);
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_attach(source, nullptr);
    return source;
}

}  // namespace

Result<void> ErrorSlot::result() const {
    if (error_ != nullptr) {
        return fail(error_->message);
    }
    return {};
}

Owned<GInputStream> stream_of(std::string_view bytes) {
    const Owned<GBytes, g_bytes_unref> copy(g_bytes_new(bytes.data(), bytes.size()));
    return Owned<GInputStream>(g_memory_input_stream_new_from_bytes(copy.get()));
}

void post_to_main_thread(Task task) {
    g_source_unref(attach(g_idle_source_new(), run_task<G_SOURCE_REMOVE>, std::move(task)));
}

Watch watch_readable(int descriptor, Task on_readable) {
    const GUnixFDSourceFunc run = [](int, GIOCondition, gpointer task) { return run_task<G_SOURCE_CONTINUE>(task); };
    return Watch(attach(g_unix_fd_source_new(descriptor, G_IO_IN), G_SOURCE_FUNC(run), std::move(on_readable)));
}

Watch watch_unix_signal(int signal, Task on_signal) {
    return Watch(attach(g_unix_signal_source_new(signal), run_task<G_SOURCE_CONTINUE>, std::move(on_signal)));
}

}  // namespace copperleaf::glib
