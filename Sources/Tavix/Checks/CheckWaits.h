#pragma once
// What a check's script (a QCoro coroutine on the GUI thread) awaits: a sleep on the check clock,
// one turn of the event loop, or a callback's one call. Each resumes the script from the event
// loop or from the callback; none runs a nested event loop.

#include <QPointer>

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace CheckWaits {

// `co_await CheckWaits::sleep(0.15)`: resumes after that many seconds on the check clock.
struct Sleep {
    double seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> script) const;
    void await_resume() const noexcept {}
};
inline Sleep sleep(double seconds) { return Sleep{seconds}; }

// `co_await CheckWaits::turn()`: resumes once the events already queued have been handled.
struct Turn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> script) const;
    void await_resume() const noexcept {}
};
inline Turn turn() { return {}; }

// A callback that resumes the script once. Hand `callback()` to the API, then
// `co_await continuation`: a call made before the await makes the await go on at once; later
// calls are ignored.
template <typename T = void>
class Continuation {
    using Value = std::conditional_t<std::is_void_v<T>, bool, T>;
    struct State {
        std::optional<Value> value;
        std::coroutine_handle<> waiting;
    };

public:
    auto callback() const
    {
        if constexpr (std::is_void_v<T>)
            return std::function<void()>([state = m_state] { give(*state, true); });
        else
            return std::function<void(T)>([state = m_state](T value) { give(*state, std::move(value)); });
    }

    bool await_ready() const noexcept { return m_state->value.has_value(); }
    void await_suspend(std::coroutine_handle<> script) { m_state->waiting = script; }
    T await_resume()
    {
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_state->value);
    }

private:
    static void give(State &state, Value value)
    {
        if (state.value)
            return;
        state.value = std::move(value);
        if (const std::coroutine_handle<> waiting = std::exchange(state.waiting, {}))
            waiting.resume();
    }
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace CheckWaits
