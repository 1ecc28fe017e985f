// Non-local return: nested catch points, re-raising, jump callbacks, Python
// stack release on unwind, and the machine- and Python-stack limits.
#include <gtest/gtest.h>

#include "py/nlr.h"
#include "support/interp_fixture.h"

namespace {

using Nlr = Interp;

// Puts depth + 1 real frames between the catch point and the raise, so that the jump has to cross
// them: raise_deep(20, exc) calls itself down to depth 0 and raises there. Inlining could flatten
// the frames.
__attribute__((noinline)) void raise_deep(int depth, ov_obj_t exc) {
    if (depth == 0) {
        nlr_raise(exc);
    }
    if (depth > 0) {
        raise_deep(depth - 1, exc);
    }
}

TEST_F(Nlr, TheInnermostCatchPointGetsTheExceptionAndCanPassItOn) {
    ov_obj_t exc = ov_obj_new_exception(&ov_type_ValueError);
    int inner_caught = 0;
    int outer_caught = 0;
    nlr_buf_t outer;
    // nlr_push returns 0 when it registers the point. A later jump to the point returns from the
    // same call again with a nonzero value, which selects the else branch.
    if (nlr_push(&outer) == 0) {
        nlr_buf_t inner;
        if (nlr_push(&inner) == 0) {
            raise_deep(20, exc);
            nlr_pop();
        } else {
            inner_caught++;
            EXPECT_EQ(inner.ret_val, OV_OBJ_TO_PTR(exc));
            // The jump has already unlinked inner, so this branch must not call nlr_pop, and a
            // raise from here goes to outer.
            EXPECT_EQ(OV_STATE_THREAD(nlr_top), &outer);
            nlr_jump(inner.ret_val); // re-raise to the next outer point
        }
        nlr_pop();
    } else {
        outer_caught++;
        EXPECT_EQ(outer.ret_val, OV_OBJ_TO_PTR(exc));
    }
    EXPECT_EQ(inner_caught, 1);
    EXPECT_EQ(outer_caught, 1);
    EXPECT_EQ(OV_STATE_THREAD(nlr_top), nullptr);
}

TEST_F(Nlr, PushPopWithoutARaiseLeavesTheChainAsItWas) {
    nlr_buf_t a;
    ASSERT_EQ(nlr_push(&a), 0);
    EXPECT_EQ(OV_STATE_THREAD(nlr_top), &a);
    nlr_pop();
    EXPECT_EQ(OV_STATE_THREAD(nlr_top), nullptr);
}

int callback_runs;
void count_callback(nlr_jump_callback_node_t *) { callback_runs++; }

// The node lives in this frame, so it must leave the callback chain before the frame ends. On the
// normal path the pop does that, with false to skip the callback; on a raise the pop is not
// reached, and the jump itself runs the callback and unlinks the node.
__attribute__((noinline)) void with_callback_then(bool raise) {
    nlr_jump_callback_node_t node;
    nlr_push_jump_callback(&node, count_callback);
    if (raise) {
        nlr_raise(ov_obj_new_exception(&ov_type_TypeError));
    }
    nlr_pop_jump_callback(false);
}

TEST_F(Nlr, JumpCallbacksRunOnlyForFramesTheJumpAbandons) {
    callback_runs = 0;
    EXPECT_EQ(catch_raise([] { with_callback_then(false); }), OV_OBJ_NULL);
    EXPECT_EQ(callback_runs, 0);
    EXPECT_NE(catch_raise([] { with_callback_then(true); }), OV_OBJ_NULL);
    EXPECT_EQ(callback_runs, 1);
    EXPECT_EQ(OV_STATE_THREAD(nlr_jump_callback_top), nullptr);
}

TEST_F(Nlr, PythonStackAllocationsAreReleasedByTheUnwind) {
    void *before = OV_STATE_THREAD(pystack_cur);
    ov_obj_t exc = catch_raise([] {
        ov_pystack_alloc(100);
        ov_pystack_alloc(3); // rounded up to 8
        nlr_raise(ov_obj_new_exception(&ov_type_ValueError));
    });
    EXPECT_NE(exc, OV_OBJ_NULL);
    EXPECT_EQ(OV_STATE_THREAD(pystack_cur), before);
    void *p = ov_pystack_alloc(3);
    // Three bytes move the stack top by 8, the rounded size; p is the start of the block.
    EXPECT_EQ((uint8_t *)OV_STATE_THREAD(pystack_cur) - (uint8_t *)p, 8);
    ov_pystack_free(p);
}

TEST_F(Nlr, PythonStackExhaustionRaisesAndLeavesTheStackUnchanged) {
    void *before = OV_STATE_THREAD(pystack_cur);
    // The request is larger than the room left, and it must be refused before the top moves.
    ov_obj_t exc = catch_raise([] { ov_pystack_alloc(4096); });
    ASSERT_NE(exc, OV_OBJ_NULL);
    EXPECT_EQ(exception_text(exc), "RuntimeError: pystack exhausted");
    EXPECT_EQ(OV_STATE_THREAD(pystack_cur), before);
}

// The last depth that passed ov_cstack_check, since it is stored after the check.
int deepest;
__attribute__((noinline)) void recurse(int depth) {
    // The volatile array makes each level use at least 64 bytes, and reading it after the
    // recursive call keeps that call from being turned into a loop.
    volatile char frame[64];
    frame[0] = (char)depth;
    ov_cstack_check();
    deepest = depth;
    if (depth < 1000000) {
        recurse(depth + 1);
    }
    (void)frame[0];
}

TEST_F(Nlr, DeepRecursionStopsAtTheMachineStackLimit) {
    ov_stack_set_limit(16 * 1024);
    ov_obj_t exc = catch_raise([] { recurse(0); });
    ASSERT_NE(exc, OV_OBJ_NULL);
    EXPECT_EQ(exception_text(exc), "RuntimeError: maximum recursion depth exceeded");
    EXPECT_GT(deepest, 50);
    // Each level holds 64 bytes of array alone, so 16384 / 64 = 256 levels is a ceiling the real
    // depth stays below.
    EXPECT_LT(deepest, 16 * 1024 / 64);
    // The interpreter remains usable.
    EXPECT_EQ(catch_raise([] { ov_cstack_check(); }), OV_OBJ_NULL);
}

TEST_F(Nlr, ExceptionsCarryTheirArgumentsAndTraceback) {
    ov_obj_t args[2] = {OV_OBJ_NEW_SMALL_INT(1), OV_OBJ_NEW_SMALL_INT(2)};
    ov_obj_t exc = ov_obj_new_exception_args(&ov_type_ValueError, 2, args);
    EXPECT_EQ(print_to_string(exc, PRINT_REPR), "ValueError(1, 2)");
    ov_obj_exception_add_traceback(exc, OV_QSTR__lt_stdin_gt_, 3, OV_QSTR__lt_module_gt_);
    ov_obj_exception_add_traceback(exc, OV_QSTR__lt_stdin_gt_, 9, 0);
    std::string out;
    ov_print_t print = {&out, append_to_string};
    ov_obj_print_exception(&print, exc);
    EXPECT_EQ(out,
              "Traceback (most recent call last):\r\n"
              "  File \"<stdin>\", line 9\n"
              "  File \"<stdin>\", line 3, in <module>\r\n"
              "ValueError: (1, 2)\n");
    EXPECT_EQ(exception_text(ov_obj_new_exception(&ov_type_KeyError)), "KeyError: ");
    ov_obj_t oserr = ov_obj_new_exception_arg1(&ov_type_OSError, OV_OBJ_NEW_SMALL_INT(2));
    EXPECT_EQ(exception_text(oserr), "OSError: [Errno 2] No such file/directory");
    EXPECT_TRUE(ov_obj_exception_match(oserr, OV_OBJ_FROM_PTR(&ov_type_Exception)));
    EXPECT_FALSE(ov_obj_exception_match(oserr, OV_OBJ_FROM_PTR(&ov_type_ValueError)));
    // Matching follows base types, so the more specific BrokenPipeError matches OSError.
    EXPECT_TRUE(ov_obj_exception_match(ov_obj_new_exception(&ov_type_BrokenPipeError),
                                       OV_OBJ_FROM_PTR(&ov_type_OSError)));
}

} // namespace
