// The registry of live objects that the stand-ins share (the global heap, the
// images, displays and preview objects of the host's libraries), header only
// and never installed.
//
// Each call takes the registry's lock for the map alone.  What an entry owns,
// and the map's node that holds it, is made before it is filed (Add, Insert)
// and released after it is taken out (Remove hands the value back), so no
// allocation, mapping or free of an entry's memory runs under the lock; only
// the map's bucket array grows there, now and then.  A handle that names no
// entry is answered (nothing found), never used.  Block memory comes from a
// BlockCache (q32blocks.h).
#ifndef Q32_COMPAT_REGISTRY_H
#define Q32_COMPAT_REGISTRY_H

#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>
#include <optional>
#include <unordered_map>
#include <utility>

namespace q32reg {

// Live entries under handles of type Handle (an unsigned integer).  Handles
// are either given out by Add (1, 2, … never reused: once the type's range is
// spent, Add refuses) or chosen by the caller (Insert, e.g. a block's
// address).  Value is moved in and out; entries the caller reaches in place
// (Locked, With) stay put while the lock is held.
template <class Handle, class Value> class Registry {
  public:
    using Map = std::unordered_map<Handle, Value>;

    // The entries while the lock is held: what Locked hands its function.
    class Entries {
      public:
        explicit Entries(Map &map) : map_(map) {}
        Value *Find(Handle h) {
            auto it = map_.find(h);
            return it == map_.end() ? nullptr : &it->second;
        }
        // f(handle, value) for every entry.
        template <class F> void ForEach(F &&f) {
            for (auto &entry : map_)
                f(entry.first, entry.second);
        }

      private:
        Map &map_;
    };

    // f(Entries &) under the lock; its result.  f allocates and frees
    // nothing of an entry's memory.
    template <class F> decltype(auto) Locked(F &&f) {
        std::lock_guard<std::mutex> guard(lock_);
        Entries entries(map_);
        return f(entries);
    }

    // f(Value &) under the lock, when h names an entry; whether it did.
    template <class F> bool With(Handle h, F &&f) {
        return Locked([&](Entries &e) {
            Value *v = e.Find(h);
            if (v)
                f(*v);
            return v != nullptr;
        });
    }

    // A copy of the entry's value (for a shared_ptr, a reference that keeps
    // the object alive after the lock), or nothing.
    std::optional<Value> Find(Handle h) {
        return Locked([&](Entries &e) -> std::optional<Value> {
            Value *v = e.Find(h);
            return v ? std::optional<Value>(*v) : std::nullopt;
        });
    }

    // Files value under the next handle and returns it; 0 when the handles
    // are spent or the map cannot grow, and value then stays with the caller
    // (to be released after the lock).
    Handle Add(Value &&value) {
        typename Map::node_type node = MakeNode(Handle(0), value);
        if (!node)
            return Handle(0);
        std::lock_guard<std::mutex> guard(lock_);
        if (next_ != Handle(0)) { // else all handles are spent
            node.key() = next_;
            if (InsertNode(node))
                return next_++;
        }
        value = std::move(node.mapped());
        return Handle(0);
    }

    // Files value under a handle of the caller's choosing, which names no
    // entry; false when the map cannot grow (value stays with the caller).
    bool Insert(Handle h, Value &&value) {
        typename Map::node_type node = MakeNode(h, value);
        if (!node)
            return false;
        std::lock_guard<std::mutex> guard(lock_);
        if (InsertNode(node))
            return true;
        value = std::move(node.mapped());
        return false;
    }

    // Takes the entry out and hands its value over, so that what it owns is
    // released by the caller after the lock; nothing when h names no entry.
    std::optional<Value> Remove(Handle h) {
        typename Map::node_type node; // the map's own node, also freed after the lock
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto it = map_.find(h);
            if (it == map_.end())
                return std::nullopt;
            node = map_.extract(it);
        }
        return std::optional<Value>(std::move(node.mapped()));
    }

    size_t Count() {
        std::lock_guard<std::mutex> guard(lock_);
        return map_.size();
    }

    // ---- the allocation counter and the failure hook of the test builds ----

    // Counts an allocation of the caller's (made from the return address
    // caller); true when the hook makes this one fail.  The hook fires once.
    bool FailsNow(void *caller = nullptr) {
        std::lock_guard<std::mutex> guard(lock_);
        ++allocations_;
        if (failAt_ == 0 || allocations_ != failAt_)
            return false;
        failAt_ = 0;
        failedCaller_ = caller;
        return true;
    }
    // The n-th allocation from now fails (1 = the next one); 0 turns it off.
    void FailAllocation(long n) {
        std::lock_guard<std::mutex> guard(lock_);
        failAt_ = n > 0 ? allocations_ + n : 0;
    }
    long Allocations() {
        std::lock_guard<std::mutex> guard(lock_);
        return allocations_;
    }
    // The caller that FailsNow was given when the hook last fired.
    void *FailedCaller() {
        std::lock_guard<std::mutex> guard(lock_);
        return failedCaller_;
    }

  private:
    // A node of the map made outside the lock, holding value (moved in);
    // none when it cannot be had, and value stays.
    static typename Map::node_type MakeNode(Handle h, Value &value) {
        try {
            Map one;
            return one.extract(one.try_emplace(h, std::move(value)).first);
        } catch (const std::bad_alloc &) {
            return {};
        }
    }
    // Links a node in (under the lock): only a growing bucket array is
    // allocated here.  False, with the node left as it was, when h is taken
    // or the array cannot grow.
    bool InsertNode(typename Map::node_type &node) {
        try {
            auto r = map_.insert(std::move(node));
            if (!r.inserted)
                node = std::move(r.node);
            return r.inserted;
        } catch (const std::bad_alloc &) {
            return false;
        }
    }

    std::mutex lock_;
    Map map_;
    Handle next_ = Handle(1);
    long allocations_ = 0;
    long failAt_ = 0; // allocation number that fails, 0 = none
    void *failedCaller_ = nullptr;
};

} // namespace q32reg

#endif
