/* SPDX-License-Identifier: GPL-2.0 */
/*
 * panelmcu: register map of the front-panel UART, shared by the driver
 * and the test guest's microcontroller model.
 */
#ifndef FP_UART_H
#define FP_UART_H

#define UART_TXFIFO		0x00
#define UART_RXFIFO		0x04
#define UART_CTRL		0x08
#define UART_STATUS		0x0c
#define UART_THRESH		0x10
#define UART_CTRL_RX_RESET	BIT(23)
#define UART_CTRL_CLR_ERR	BIT(24)
#define UART_CTRL_RX_IRQ	BIT(27)
#define UART_ST_RX_EMPTY	BIT(20)
#define UART_ST_TX_FULL		BIT(21)
#define UART_ST_OVERRUN		BIT(24)

#endif /* FP_UART_H */
