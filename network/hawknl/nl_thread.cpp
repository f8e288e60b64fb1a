// Threads and mutexes of the library over std::thread and std::mutex.
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "network/hawknl/nl_internal.h"

// The object an NLmutex points to: nlMutexInit allocates it and nlMutexDestroy deletes it.
struct NLmutexRecord {
    std::mutex mutex;
};

namespace {
struct JoinableThread {
    std::thread thread;
    // Shared with the thread's lambda, so the function's return value outlives the thread until
    // nlThreadJoin reads it.
    std::shared_ptr<void*> status;
};

struct ThreadTable {
    std::mutex mutex;
    // Detached threads also take ids, but only joinable ones are stored, so joining a detached id
    // fails.
    NLthreadID nextId = 1;
    std::map<NLthreadID, JoinableThread> joinable;
};

// Never destroyed: a detached thread may still run while the process exits.
ThreadTable& Threads() {
    static ThreadTable* table = new ThreadTable;
    return *table;
}
}  // namespace

NLthreadID nlThreadCreate(NLThreadFunc func, void* data, NLboolean joinable) {
    if (func == nullptr) return SetNlError(NL_NULL_POINTER), NL_INVALID;
    auto status = std::make_shared<void*>(nullptr);
    std::thread thread;
    try {
        // std::thread throws std::system_error when no thread can be started.
        thread = std::thread([func, data, status] { *status = func(data); });
    } catch (const std::system_error&) {
        SetNlError(NL_SYSTEM_ERROR);
        return NL_INVALID;
    }
    ThreadTable& table = Threads();
    std::lock_guard<std::mutex> lock(table.mutex);
    // The id is taken only after the thread started, so a failed start uses none.
    NLthreadID id = table.nextId++;
    if (joinable)
        table.joinable[id] = JoinableThread{std::move(thread), status};
    else
        thread.detach();
    return id;
}

NLboolean nlThreadJoin(NLthreadID id, void** status) {
    ThreadTable& table = Threads();
    JoinableThread joined;
    {
        std::lock_guard<std::mutex> lock(table.mutex);
        auto found = table.joinable.find(id);
        if (found == table.joinable.end()) return SetNlError(NL_SYSTEM_ERROR);
        // Moved out and erased under the lock, so a second join of the same id fails, and the wait
        // below holds no table lock.
        joined = std::move(found->second);
        table.joinable.erase(found);
    }
    if (joined.thread.get_id() == std::this_thread::get_id()) {
        // A thread cannot wait for itself; it stays detached instead.
        joined.thread.detach();
        return SetNlError(NL_SYSTEM_ERROR);
    }
    joined.thread.join();
    // Reading after join() sees the thread's write of its result.
    if (status != nullptr) *status = *joined.status;
    return NL_TRUE;
}

NLboolean nlMutexInit(NLmutex* mutex) {
    if (mutex == nullptr) return SetNlError(NL_NULL_POINTER);
    *mutex = new NLmutexRecord;
    return NL_TRUE;
}

NLboolean nlMutexLock(NLmutex* mutex) {
    if (mutex == nullptr || *mutex == nullptr) return SetNlError(NL_NULL_POINTER);
    (*mutex)->mutex.lock();
    return NL_TRUE;
}

NLboolean nlMutexUnlock(NLmutex* mutex) {
    if (mutex == nullptr || *mutex == nullptr) return SetNlError(NL_NULL_POINTER);
    (*mutex)->mutex.unlock();
    return NL_TRUE;
}

NLboolean nlMutexDestroy(NLmutex* mutex) {
    if (mutex == nullptr || *mutex == nullptr) return SetNlError(NL_NULL_POINTER);
    // Setting *mutex to null below makes later calls on it report NL_NULL_POINTER.
    delete *mutex;
    *mutex = nullptr;
    return NL_TRUE;
}
