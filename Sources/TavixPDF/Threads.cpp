#include "Threads.h"

#include <cstring>
#include <memory>
#include <pthread.h>

namespace {

struct Start {
    char name[16];
    std::function<void()> body;
};

void *runStart(void *raw)
{
    std::unique_ptr<Start> start(static_cast<Start *>(raw));
    // Linux keeps at most 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), start->name);
    start->body();
    return nullptr;
}

} // namespace

bool startDetachedThread(const char *name, std::size_t stackBytes, std::function<void()> body)
{
    auto start = std::make_unique<Start>();
    std::strncpy(start->name, name, sizeof start->name - 1);
    start->name[sizeof start->name - 1] = '\0';
    start->body = std::move(body);

    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackBytes > 0)
        pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attributes, runStart, start.get());
    pthread_attr_destroy(&attributes);
    if (rc != 0)
        return false;
    start.release();
    return true;
}
