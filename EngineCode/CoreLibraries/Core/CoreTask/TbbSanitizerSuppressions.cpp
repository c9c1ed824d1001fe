// Sanitizer suppressions for oneTBB's own bookkeeping (races here, one leak below). The
// system's oneTBB library is not instrumented, so the detector cannot see how the scheduler orders the construction of a
// task, range or partitioner node in one thread before a thief runs it in another; it then
// reports oneTBB's header code racing with itself, or with the next user of memory that oneTBB
// has finished with (a recycled queue slot, the stack under a finished parallel loop). Only
// those reports are dropped: a race whose innermost frame is in oneTBB's headers, or one with
// a frame in oneTBB code that never runs a job (tree-node set-up and folding, the cancellation
// check, moving an element into or out of a concurrent queue, observer registration), and the
// library's own calls into the C run time (its memory copies and frees). Races in job and loop bodies
// keep their own code as innermost frame and are still reported; the job manager marks its
// hand-offs explicitly (Core/Sync/TsanAnnotations.h).

#if defined(PAVO_TSAN)
extern "C" const char* __tsan_default_suppressions()
{
    return "race_top:/usr/include/oneapi/tbb/\n"
           "race:tbb::detail::d1::node::node\n"
           "race:tbb::detail::d1::tree_node::tree_node\n"
           "race:tbb::detail::d1::fold_tree\n"
           "race:tbb::detail::d1::task_group_context::is_group_execution_cancelled\n"
           "race:tbb::detail::d2::micro_queue\n"
           "race:tbb::detail::r1::observe\n"
           "called_from_lib:libtbb.so.12\n";
}
#endif

// oneTBB frees an observer's registration record lazily, when no worker still holds it; a
// process that ends right after an arena's observer was switched off can exit before that
// happens, and the leak checker then reports the record. It is oneTBB's memory, not ours.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:tbb::detail::r1::observe\n";
}
#endif
