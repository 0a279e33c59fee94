#pragma once
// Whether an object still exists after a call that may have destroyed it. A control that
// sends its owner a notification from inside its own handler cannot tell what the owner
// did: an owner that clears or rebuilds its toolbar or its property grid deletes the
// control there and then. The object holds a liveness member; the handler puts a watch on
// it on its stack before the call and, once the call is back, touches nothing of the object
// when the watch says it is gone.
//
// Watches live on the stack, within the object's handlers, and end in the reverse order of
// their making; nothing here allocates.
namespace classlib::details {

class liveness {
public:
    class watch {
    public:
        explicit watch(liveness& object) noexcept : object_(&object), next_(object.watches_) {
            object.watches_ = this;
        }
        ~watch() {
            if (object_) object_->watches_ = next_;
        }
        watch(const watch&) = delete;
        watch& operator=(const watch&) = delete;

        // False once the object is destroyed.
        bool alive() const noexcept { return object_ != nullptr; }

    private:
        friend class liveness;
        liveness* object_;
        watch* next_;
    };

    liveness() noexcept = default;
    // A copy belongs to a new object, which nobody watches yet.
    liveness(const liveness&) noexcept {}
    liveness& operator=(const liveness&) noexcept { return *this; }
    ~liveness() {
        for (watch* w = watches_; w; w = w->next_) w->object_ = nullptr;
    }

private:
    watch* watches_ = nullptr;
};

}  // namespace classlib::details
