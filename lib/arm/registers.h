// The processor's registers and bits that the image uses, for assembly and C++ alike.
#pragma once

// CPSR and SPSR.
#define PSR_MODE_MASK 0x1f
#define PSR_MODE_PRIVILEGED 0x03 // both clear in user mode alone
#define PSR_MODE_SVC 0x13
#define PSR_MODE_HYP 0x1a
#define PSR_F (1 << 6)
#define PSR_I (1 << 7)
#define PSR_A (1 << 8)

// CP15 registers, as opc1, CRn, CRm, opc2.
#define MIDR 0, c0, c0, 0
#define CTR 0, c0, c0, 1
#define MPIDR 0, c0, c0, 5
#define ID_PFR1 0, c0, c1, 1
#define ID_MMFR0 0, c0, c1, 4
#define ID_MMFR1 0, c0, c1, 5
#define SCTLR 0, c1, c0, 0
#define TTBR0 0, c2, c0, 0
#define TTBCR 0, c2, c0, 2
#define DACR 0, c3, c0, 0
#define VBAR 0, c12, c0, 0

#define VPIDR 4, c0, c0, 0
#define VMPIDR 4, c0, c0, 5
#define HSCTLR 4, c1, c0, 0
#define HCR 4, c1, c1, 0
#define HDCR 4, c1, c1, 1
#define HCPTR 4, c1, c1, 2
#define HSTR 4, c1, c1, 3
#define HVBAR 4, c12, c0, 0
#define ICC_HSRE 4, c12, c9, 5
#define ICH_HCR 4, c12, c11, 0

// Protection units. One with a unified cache has only the data registers.
#define MPU_DATA_CACHEABLE 0, c2, c0, 0
#define MPU_INSN_CACHEABLE 0, c2, c0, 1
#define MPU_BUFFERABLE 0, c3, c0, 0
#define MPU_DATA_ACCESS 0, c5, c0, 0
#define MPU_INSN_ACCESS 0, c5, c0, 1
#define MPU_DATA_REGION7 0, c6, c7, 0
#define MPU_INSN_REGION7 0, c6, c7, 1

// CP15 operations, under their ARMv7 names where they have one.
#define V3_INVALIDATE_CACHE 0, c7, c0, 0
#define ICIALLU 0, c7, c5, 0
#define CP15ISB 0, c7, c5, 4
#define BPIALL 0, c7, c5, 6
#define INVALIDATE_DCACHE 0, c7, c6, 0
#define INVALIDATE_CACHES 0, c7, c7, 0
#define CP15DSB 0, c7, c10, 4 // drains the write buffer of older cores
#define FLUSH_DCACHE 0, c7, c14, 0
#define DCCIMVAC 0, c7, c14, 1
#define DCCISW 0, c7, c14, 2
#define TEST_AND_FLUSH_DCACHE 0, c7, c14, 3
#define FLUSH_UNIFIED_CACHE 0, c7, c15, 0
#define TLBIALL 0, c8, c7, 0

// SCTLR and HSCTLR.
#define SCTLR_M (1 << 0)
#define SCTLR_A (1 << 1)
#define SCTLR_C (1 << 2)
#define SCTLR_W (1 << 3)
#define SCTLR_P (1 << 4) // oldest cores: 32-bit exception handlers
#define SCTLR_D (1 << 5) // oldest cores: 32-bit data addresses
#define SCTLR_CP15BEN (1 << 5)
#define SCTLR_ITD (1 << 7)
#define SCTLR_SED (1 << 8)
#define SCTLR_I (1 << 12)
#define SCTLR_RR (1 << 14)
#define SCTLR_WXN (1 << 19)
#define SCTLR_UWXN (1 << 20)
#define SCTLR_U (1 << 22)
#define SCTLR_TRE (1 << 28)
#define SCTLR_TE (1 << 30)

#define CTR_DMINLINE_SHIFT 16
#define CTR_DMINLINE_MASK 0xf
#define CTR_V4_DLEN_SHIFT 12
#define CTR_V4_DLEN_MASK 3
#define CTR_V4_DM (1 << 14)
#define CTR_V4_DSIZE_SHIFT 18
#define CTR_V4_DSIZE_MASK 7

#define ID_PFR1_GIC 0xf0000000
#define ID_MMFR0_VMSA 0xf
#define ID_MMFR1_L1HVD 0xf0000

#define TTBCR_N 7
#define TTBCR_PD0 (1 << 4)
#define TTBCR_EAE 0x80000000

#define DACR_ALL_MANAGERS 0xffffffff
#define DACR_DOMAIN0_CLIENT 0xfffffffd // the others are managers

#define HDCR_HPMN 0x1f
#define ICC_HSRE_SRE (1 << 0)
#define ICC_HSRE_ENABLE (1 << 3)

// A section of a short-descriptor translation table.
#define SECTION_SHIFT 20
#define SECTION_TYPE (1 << 1)
#define SECTION_B (1 << 2)
#define SECTION_C (1 << 3)
#define SECTION_XN (1 << 4) // before ARMv6 this bit has to be set in every section
#define SECTION_AP_FULL (3 << 10)

// The supervisor call that a debug monitor serves.
#define ANGEL_SVC 0x123456
#define ANGEL_ENTER_SVC 0x17
