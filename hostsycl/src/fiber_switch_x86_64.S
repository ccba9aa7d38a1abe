// The context switch of the work-item fibers on x86-64 (System V), in the form of
// hostsycl_fiber_jump (sycl/detail/fiber.hpp): a suspended context is {stack pointer, pc}, and the
// code at pc restores what the context kept on its stack. Only what the calling convention asks a
// callee to preserve is saved: rbx, rbp, r12-r15. The floating-point control words (MXCSR, x87)
// are not switched: every fiber of a thread runs with the thread's floating-point environment.
#if defined(__x86_64__) && defined(__ELF__)

// void hostsycl_fiber_switch(fiber_ctx* save, const fiber_ctx* to, void* arg)
// Saves the running context to *save and resumes *to with arg in rdi (for a context that starts).
        .text
        .globl  hostsycl_fiber_switch
        .hidden hostsycl_fiber_switch
        .type   hostsycl_fiber_switch, @function
        .p2align 4
hostsycl_fiber_switch:
        .cfi_startproc
        pushq   %rbp
        pushq   %rbx
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        leaq    1f(%rip), %rax
        movq    %rsp, 0(%rdi)
        movq    %rax, 8(%rdi)
        movq    0(%rsi), %rsp
        movq    %rdx, %rdi
        jmpq    *8(%rsi)
1:
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rbx
        popq    %rbp
        ret
        .cfi_endproc
        .size   hostsycl_fiber_switch, .-hostsycl_fiber_switch

// The pc of a fresh context: the stack pointer is 16-byte aligned and points to the entry
// function, which is called with the switch's arg (rdi) and never returns. Unwinders and the
// frame-pointer chain end here.
        .globl  hostsycl_fiber_start
        .hidden hostsycl_fiber_start
        .type   hostsycl_fiber_start, @function
        .p2align 4
hostsycl_fiber_start:
        .cfi_startproc
        .cfi_undefined rip
        xorl    %ebp, %ebp
        callq   *(%rsp)
        ud2
        .cfi_endproc
        .size   hostsycl_fiber_start, .-hostsycl_fiber_start

#endif

        .section .note.GNU-stack,"",@progbits
